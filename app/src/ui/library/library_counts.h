#pragma once

// The count lines under the library's grids and on the band screen.

#include <QString>

namespace qv {

// "1 song"; otherwise the number, the noun and "s" ("0 songs").
QString countWithNoun(int count, const QString& noun);
// Empty when `total` or `shown` is 0; "12 songs" when all are shown, else
// "3 of 12 songs".
QString libraryCountLabel(const QString& noun, int total, int shown);
// "12 songs · 3 setlists".
QString bandCountsLabel(int setlistCount, int songCount);

}  // namespace qv
