#include "core/ecma_regex.h"

#include "core/errors.h"

namespace qv {
namespace {

// ECMAScript WhiteSpace and LineTerminator, as the body of a character class.
const QString kSpaceSet = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString kLineTerminators = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Translates one escape starting at pattern[i] == '\\'; advances i past it.
// `inClass` selects the character-class form of \s.
QString translateEscape(const QString& p, qsizetype& i, bool inClass, bool& negatedSpaceInClass) {
  if (i + 1 >= p.size()) throw ArgumentError(QStringLiteral("Pattern ends with a lone backslash"));
  const QChar c = p[i + 1];
  i += 2;
  switch (c.unicode()) {
    case u's': return inClass ? kSpaceSet : QStringLiteral("[") + kSpaceSet + u']';
    case u'S':
      if (inClass) {
        negatedSpaceInClass = true;
        return {};
      }
      return QStringLiteral("[^") + kSpaceSet + u']';
    case u'v': return QStringLiteral("\\x{0B}");
    case u'u':
      if (i + 4 <= p.size() && isHex(p[i]) && isHex(p[i + 1]) && isHex(p[i + 2]) && isHex(p[i + 3])) {
        QString out = QStringLiteral("\\x{") + p.mid(i, 4) + u'}';
        i += 4;
        return out;
      }
      return QStringLiteral("u");
    case u'x':
      if (i + 2 <= p.size() && isHex(p[i]) && isHex(p[i + 1])) {
        QString out = QStringLiteral("\\x{") + p.mid(i, 2) + u'}';
        i += 2;
        return out;
      }
      return QStringLiteral("x");
    case u'b':
      // Inside a class ECMAScript's \b is a backspace.
      return inClass ? QStringLiteral("\\x{08}") : QStringLiteral("\\b");
    default: return QStringLiteral("\\") + c;
  }
}

}  // namespace

QString EcmaRegex::translate(const QString& p, Flags flags) {
  QString out;
  out.reserve(p.size() * 2);
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p[i];
    if (c == u'\\') {
      bool unused = false;
      out += translateEscape(p, i, false, unused);
      continue;
    }
    if (c == u'[') {
      qsizetype j = i + 1;
      const bool negated = j < p.size() && p[j] == u'^';
      if (negated) ++j;
      if (j < p.size() && p[j] == u']') {
        // [] never matches, [^] matches any code unit.
        out += negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("(?!)");
        i = j + 1;
        continue;
      }
      QString body;
      bool negatedSpace = false;
      while (j < p.size() && p[j] != u']') {
        if (p[j] == u'\\') {
          body += translateEscape(p, j, true, negatedSpace);
        } else {
          // '[' is literal inside an ECMAScript class but opens POSIX classes in PCRE.
          if (p[j] == u'[') body += u'\\';
          body += p[j];
          ++j;
        }
      }
      if (j >= p.size()) throw ArgumentError(QStringLiteral("Unterminated character class in pattern"));
      i = j + 1;
      if (negatedSpace) {
        if (negated) throw ArgumentError(QStringLiteral("\\S inside a negated class is not supported"));
        out += QStringLiteral("(?:[^") + kSpaceSet + u']';
        if (!body.isEmpty()) out += QStringLiteral("|[") + body + u']';
        out += u')';
      } else {
        out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        out += body + u']';
      }
      continue;
    }
    if (c == u'.') {
      out += flags.dotAll ? QStringLiteral("[\\s\\S]") : QStringLiteral("[^") + kLineTerminators + u']';
    } else if (c == u'$') {
      out += flags.multiLine ? QStringLiteral("(?=[") + kLineTerminators + QStringLiteral("]|\\z)")
                             : QStringLiteral("\\z");
    } else if (c == u'^') {
      out +=
          flags.multiLine ? QStringLiteral("(?<![^") + kLineTerminators + QStringLiteral("])") : QStringLiteral("\\A");
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

EcmaRegex::EcmaRegex(const QString& pattern) : EcmaRegex(pattern, Flags{}) {}

EcmaRegex::EcmaRegex(const QString& pattern, Flags flags) : translated_(translate(pattern, flags)) {
  QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
  if (flags.caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
  regex_ = QRegularExpression(translated_, options);
  if (!regex_.isValid()) {
    throw ArgumentError(QStringLiteral("Invalid pattern '%1': %2").arg(pattern, regex_.errorString()));
  }
  regex_.optimize();
}

QRegularExpressionMatch EcmaRegex::match(const QString& text, qsizetype from) const { return regex_.match(text, from); }

QRegularExpressionMatch EcmaRegex::matchAt(const QString& text, qsizetype from) const {
  return regex_.match(text, from, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}

bool EcmaRegex::hasMatch(const QString& text) const { return regex_.match(text).hasMatch(); }

QRegularExpressionMatchIterator EcmaRegex::globalMatch(const QString& text) const { return regex_.globalMatch(text); }

QString EcmaRegex::replaceAll(const QString& text,
                              const std::function<QString(const QRegularExpressionMatch&)>& replacement) const {
  QString out;
  qsizetype last = 0;
  auto it = regex_.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += replacement(m);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

QString EcmaRegex::replaceAll(const QString& text, const QString& literal) const {
  return replaceAll(text, [&literal](const QRegularExpressionMatch&) { return literal; });
}

}  // namespace qv
