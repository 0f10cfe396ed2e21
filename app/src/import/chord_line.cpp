/*
 * Tells chords from other text, token by token and line by line. A line is cut by lineTokens and
 * passes only if each of its tokens does; isLikelyChord and the no-chord marks decide for a token,
 * with or without brackets around it.
 */
#include "import/chord_line.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "import/import_text.h"

namespace qv {

bool isNoChordToken(QStringView token) {
  // The longest mark has four characters, so longer tokens are turned away before the upper-case
  // copy is made.
  if (token.size() > 4) return false;
  const QString upper = token.toString().toUpper();
  return upper == u"N.C." || upper == u"NC" || upper == u"N/C";
}

bool isChordOrNoChordToken(QStringView token) { return isLikelyChord(token.toString()) || isNoChordToken(token); }

bool isChordLine(const QString& line) {
  const QList<QStringView> tokens = lineTokens(line);
  if (tokens.size() == 1 && tokens.front().isEmpty()) return false;
  // A one-token line that needs no trim is its own token: no copy.
  if (tokens.size() == 1 && tokens.front().size() == line.size()) {
    return isLikelyChord(line) || isNoChordToken(line);
  }
  for (const QStringView token : tokens) {
    if (!isChordOrNoChordToken(token)) return false;
  }
  return true;
}

bool isBracketedChordToken(QStringView token) {
  return token.size() >= 2 && token.startsWith(u'[') && token.endsWith(u']') &&
         isChordOrNoChordToken(token.mid(1, token.size() - 2));
}

bool isBracketedChordLine(QStringView line) {
  const QList<QStringView> tokens = lineTokens(line);
  if (tokens.size() == 1 && tokens.front().isEmpty()) return false;
  for (const QStringView token : tokens) {
    if (!isBracketedChordToken(token)) return false;
  }
  return true;
}

bool hasInlineChordBracket(const QString& line) {
  // A match cannot hold an inner bracket, so in '[[G]' the part tried is '[G]'. The pattern is
  // built once per thread.
  static thread_local const EcmaRegex bracket(QStringLiteral("\\[[^\\[\\]]*\\]"));
  for (auto it = bracket.globalMatch(line); it.hasNext();) {
    if (isBracketedChordToken(it.next().capturedView())) return true;
  }
  return false;
}

}  // namespace qv
