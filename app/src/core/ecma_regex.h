#pragma once

#include <QRegularExpression>
#include <QString>
#include <functional>

namespace qv {

// A regular expression written in the ECMAScript dialect, compiled once onto
// QRegularExpression (PCRE2) with ECMAScript's meanings kept:
//   \s and \S   the ECMAScript white space set (Unicode spaces, line
//               terminators, U+FEFF);
//   \d \w \b    ASCII only;
//   $ and ^     end and start of the text only (of a line with multiLine);
//   .           any code unit but \n \r U+2028 U+2029 (anything with dotAll);
//   \v \uXXXX   the ECMAScript escapes; [^] any character, [] none.
// A bad pattern throws ArgumentError at construction.
//
// Thread use: the object is immutable after construction, but keep one per
// thread (a function-local `static thread_local const EcmaRegex`).
class EcmaRegex {
 public:
  struct Flags {
    bool caseInsensitive = false;
    bool multiLine = false;
    bool dotAll = false;
  };

  explicit EcmaRegex(const QString& pattern);
  EcmaRegex(const QString& pattern, Flags flags);

  // The PCRE2 pattern the ECMAScript one was turned into.
  const QString& translatedPattern() const { return translated_; }
  const QRegularExpression& qt() const { return regex_; }

  QRegularExpressionMatch match(const QString& text, qsizetype from = 0) const;
  // A match that must start exactly at `from` (ECMAScript's sticky flag).
  QRegularExpressionMatch matchAt(const QString& text, qsizetype from) const;
  bool hasMatch(const QString& text) const;
  QRegularExpressionMatchIterator globalMatch(const QString& text) const;

  // Replaces every match with what `replacement` returns for it (String
  // replaceAllMapped); an empty match advances by one code unit.
  QString replaceAll(const QString& text,
                     const std::function<QString(const QRegularExpressionMatch&)>& replacement) const;
  // Replaces every match with a literal text (no $ substitutions).
  QString replaceAll(const QString& text, const QString& literal) const;

  // Translates an ECMAScript pattern to the equivalent PCRE2 one.
  static QString translate(const QString& pattern, Flags flags);

 private:
  QString translated_;
  QRegularExpression regex_;
};

}  // namespace qv
