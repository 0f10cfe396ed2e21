#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <functional>
#include <memory>

// PCRE2's compiled pattern, kept opaque here.
struct pcre2_real_code_16;

namespace qv {

class EcmaRegex;

// One match of an EcmaRegex. Offsets count UTF-16 code units; group 0 is the
// whole match. A group that took no part starts at -1 and captures the null
// text. A match made on a QString shares that text; one made on a view needs
// the viewed text to outlive it.
class EcmaMatch {
 public:
  bool hasMatch() const { return !offsets_.isEmpty(); }
  bool hasCaptured(int group) const { return capturedStart(group) >= 0; }
  qsizetype capturedStart(int group = 0) const;
  qsizetype capturedEnd(int group = 0) const;
  qsizetype capturedLength(int group = 0) const;
  QStringView capturedView(int group = 0) const;
  QString captured(int group = 0) const;

 private:
  friend class EcmaRegex;
  friend class EcmaMatchIterator;

  QString owner_;
  QStringView text_;
  // Start and end of each group; empty when there is no match.
  QVarLengthArray<qsizetype, 12> offsets_;
};

// The successive matches of one pattern in one text, as ECMAScript's global
// flag finds them: each search starts where the last match ended, one code
// unit further after an empty match.
class EcmaMatchIterator {
 public:
  bool hasNext() const { return next_.hasMatch(); }
  // The next match; only while hasNext().
  EcmaMatch next();

 private:
  friend class EcmaRegex;
  EcmaMatchIterator(const EcmaRegex& regex, EcmaMatch first) : regex_(&regex), next_(std::move(first)) {}

  const EcmaRegex* regex_;
  EcmaMatch next_;
};

// A regular expression written in the ECMAScript dialect without the u flag,
// compiled onto PCRE2's 16-bit library without UTF mode, so that it matches
// over UTF-16 code units: to `.`, classes and counts a surrogate pair is two
// units and a lone surrogate is a unit like any other. ECMAScript's meanings
// are kept:
//   \s and \S   the ECMAScript white space set (Unicode spaces, line
//               terminators, U+FEFF);
//   \d \w \b    ASCII only;
//   $ and ^     end and start of the text only (of a line with multiLine);
//   .           any code unit but \n \r U+2028 U+2029 (anything with dotAll);
//   \v \uXXXX   the ECMAScript escapes; [^] any code unit, [] none;
//   caseInsensitive  units equal when their single-unit upper cases are, a
//               non-ASCII unit never equal to an ASCII one (a backreference
//               folds ASCII letters only).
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
  ~EcmaRegex();
  EcmaRegex(const EcmaRegex&) = delete;
  EcmaRegex& operator=(const EcmaRegex&) = delete;

  // The PCRE2 pattern the ECMAScript one was turned into.
  const QString& translatedPattern() const { return translated_; }

  // The first match starting at `from` or later.
  EcmaMatch match(const QString& text, qsizetype from = 0) const;
  EcmaMatch match(QStringView text, qsizetype from = 0) const;
  // A match that must start exactly at `from` (ECMAScript's sticky flag).
  EcmaMatch matchAt(const QString& text, qsizetype from) const;
  bool hasMatch(QStringView text) const;
  EcmaMatchIterator globalMatch(const QString& text) const;

  // Replaces every match with what `replacement` returns for it (String
  // replaceAllMapped); an empty match advances by one code unit.
  QString replaceAll(const QString& text, const std::function<QString(const EcmaMatch&)>& replacement) const;
  // Replaces every match with a literal text (no $ substitutions).
  QString replaceAll(const QString& text, const QString& literal) const;

  // Translates an ECMAScript pattern to the equivalent PCRE2 one.
  static QString translate(const QString& pattern, Flags flags);

 private:
  friend class EcmaMatchIterator;
  struct CodeDeleter {
    void operator()(pcre2_real_code_16* code) const;
  };

  // The match at or after `from` (exactly at it when `anchored`); `owner`
  // is the QString that `text` views, or null.
  EcmaMatch find(const QString& owner, QStringView text, qsizetype from, bool anchored) const;

  QString translated_;
  std::unique_ptr<pcre2_real_code_16, CodeDeleter> code_;
  int groups_ = 0;  // capture groups, the whole match included
};

}  // namespace qv
