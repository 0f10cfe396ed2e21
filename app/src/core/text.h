#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qv {

// True for the Unicode White_Space characters and U+FEFF, the set that the
// charts' "trim" removes.
bool isTrimmableSpace(QChar c);

// ECMAScript's white space ("\s"): the trimmable set without U+0085. Inline
// with a fast path for printable ASCII: every line scan asks it per unit.
inline bool isPatternSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u > 0x20 && u < 0x7F) return false;
  return u != 0x85 && isTrimmableSpace(c);
}

// Removes leading and trailing Unicode white space and U+FEFF.
QString trimUnicode(QStringView text);
QString trimUnicodeLeft(QStringView text);
QString trimUnicodeRight(QStringView text);

// Strict decimal integer: optional blanks, optional '+' or '-', one or more
// ASCII digits, optional blanks. Anything else, or a value outside 64 bits,
// gives nothing.
std::optional<qint64> parseStrictInt(QStringView text);

// The first `maxUnits` UTF-16 code units, one fewer when the cut would split a
// surrogate pair. A negative limit gives the empty text.
QString cutToCodeUnits(const QString& text, qsizetype maxUnits);

// 1234567 -> "1,234,567"; negative counts keep their sign.
QString formatThousands(qint64 count);

// A NUL-terminated UTF-16 literal as a string (table entries hold them).
inline QString fromUtf16Literal(const char16_t* text) { return QStringView(text).toString(); }

}  // namespace qv
