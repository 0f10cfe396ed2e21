/*
 * Gives the theme tests one colour comparison that forgives rounding and, on failure, prints both
 * colours as hexadecimal ARGB.
 */
#pragma once

#include <gtest/gtest.h>
#include <QColor>
#include <QString>

namespace qv {

// Every channel, alpha too, within `tolerance` of `expected` (ARGB).
inline ::testing::AssertionResult colorNear(const QColor& actual, QRgb expected, int tolerance = 1) {
  // fromRgba keeps the alpha of `expected`; the QColor constructor that takes a QRgb would make it
  // opaque.
  const QColor e = QColor::fromRgba(expected);
  const bool near =
      std::abs(actual.red() - e.red()) <= tolerance && std::abs(actual.green() - e.green()) <= tolerance &&
      std::abs(actual.blue() - e.blue()) <= tolerance && std::abs(actual.alpha() - e.alpha()) <= tolerance;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << QString::number(actual.rgba(), 16).toStdString() << " is not within "
                                       << tolerance << " of " << QString::number(expected, 16).toStdString();
}

}  // namespace qv
