#include "import/import_text.h"

#include "core/text.h"

namespace qv {

QStringList importLines(const QString& text) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(u'\r', u'\n');
  return normalized.split(u'\n');
}

bool isPatternSpace(QChar c) { return c.unicode() != 0x85 && isTrimmableSpace(c); }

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
  while (begin < end && isTrimmableSpace(line[begin])) ++begin;
  while (end > begin && isTrimmableSpace(line[end - 1])) --end;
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
