#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

// One drawn part of a keys text.
struct KeyCapsPart {
  enum class Kind {
    caps,       // one alternative: a row of key caps
    separator,  // "or", "," or "/" between alternatives
    note,       // the parenthesised note at the end, without parentheses
  };
  Kind kind = Kind::caps;
  QStringList caps;  // for caps: the key names in order
  QString text;      // for separator and note

  friend bool operator==(const KeyCapsPart&, const KeyCapsPart&) = default;
};

// Splits a keys text by the keys-label conventions: a trailing "(note)" is
// cut off and drawn last; the rest is split into alternatives at " or ",
// "," and " / " (a slash without blanks does not separate); each
// alternative's key names are its blank-separated tokens, a token longer
// than one character being split at "+" with empty parts dropped. Blank
// alternatives and those without key names draw no caps, and no separator
// leads. "Ctrl+F or /" gives [Ctrl, F] "or" [/]. Never throws; a blank text
// gives nothing.
std::vector<KeyCapsPart> splitKeyCaps(const QString& keys);

}  // namespace qv
