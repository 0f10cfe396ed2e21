#include "import/import_text.h"

namespace qv {

QStringList importLines(const QString& text) {
  // Split copies even a text without separators; a one-line text is shared.
  if (!text.contains(u'\r')) return text.contains(u'\n') ? text.split(u'\n') : QStringList{text};
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(u'\r', u'\n');
  return normalized.split(u'\n');
}

QString trimShared(const QString& text) {
  if (text.isEmpty() || (!isTrimmableSpace(text.front()) && !isTrimmableSpace(text.back()))) return text;
  return trimUnicode(text);
}

QList<QStringView> splitAtSpaceRuns(QStringView text) {
  QList<QStringView> pieces;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    if (!isPatternSpace(text[i])) {
      ++i;
      continue;
    }
    pieces.push_back(text.mid(start, i - start));
    while (i < text.size() && isPatternSpace(text[i])) ++i;
    start = i;
  }
  pieces.push_back(text.mid(start));
  return pieces;
}

QList<QStringView> lineTokens(QStringView line) {
  qsizetype begin = 0;
  qsizetype end = line.size();
  // U+0085 is trimmed but no token separator.
  const auto trimmable = [](QChar c) { return c.unicode() == 0x85 || isPatternSpace(c); };
  while (begin < end && trimmable(line[begin])) ++begin;
  while (end > begin && trimmable(line[end - 1])) --end;
  return splitAtSpaceRuns(line.mid(begin, end - begin));
}

QList<BracketToken> bracketTokens(QStringView text) {
  QList<BracketToken> tokens;
  qsizetype close = -1;  // the first "]" after the "[" being tried
  for (qsizetype i = text.indexOf(u'['); i >= 0 && i < text.size(); i = text.indexOf(u'[', i + 1)) {
    if (close <= i) close = text.indexOf(u']', i + 1);
    if (close < 0) break;  // no "]" after here: no later "[" can match either
    if (close == i + 1) continue;
    tokens.push_back({i, close + 1});
    i = close;
  }
  return tokens;
}

}  // namespace qv
