#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qv {

// How one part of a value mark is drawn against the run's base style.
enum class SetlistValueMarkStyle {
  // The base style.
  Base,
  // The base style with a line through it: the song's own value.
  Struck,
  // The base style in the accent colour, semibold: the value that plays.
  Accent,
  // No style of its own, so it takes the run's.
  Inherited,
};

// One piece of text of a value mark.
struct SetlistValueMarkPart {
  QString text{};
  SetlistValueMarkStyle style = SetlistValueMarkStyle::Base;

  friend bool operator==(const SetlistValueMarkPart&, const SetlistValueMarkPart&) = default;
};

// A value that a setlist overrides, shown against the song's own value:
// the song's value struck through, then the setlist's value highlighted.
// A value.
struct SetlistValueMark {
  QString value{};
  // The song's own value; an empty text still counts as present.
  std::optional<QString> songValue{};
  QString prefix{};
  QString suffix{};

  // In order: the prefix (when not empty), the struck song value and one
  // plain blank (when present), the accented value, the suffix (when not
  // empty) inheriting the run's style.
  QList<SetlistValueMarkPart> parts() const;
};

}  // namespace qv
