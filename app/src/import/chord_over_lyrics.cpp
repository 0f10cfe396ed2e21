/*
 * Rewrites a text as ChordPro in one forward walk over facts that factsOf works out beforehand.
 * Each line takes the first branch that fits: directive, verbatim content, label, blank, tab run,
 * chord line, other text. The walk carries the open section's name, whether that section has
 * content yet and whether a tab or grid block is being copied. A section it opens is closed at the
 * next label, at a blank line before a label, a directive or the end, or after the last line.
 */
#include "import/chord_over_lyrics.h"

#include "chordpro/chordpro_parser.h"
#include "core/text.h"
#include "import/chord_line.h"
#include "import/directive_line.h"
#include "import/import_text.h"
#include "import/section_label.h"
#include "import/tab_line.h"

#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

namespace qv {
namespace {

struct Token {
  qsizetype column;
  QStringView text;
};

// The runs of non-white-space characters ("\S+") with their columns.
std::vector<Token> chordTokens(QStringView line) {
  std::vector<Token> tokens;
  for (qsizetype i = 0; i < line.size();) {
    if (isPatternSpace(line[i])) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < line.size() && !isPatternSpace(line[i])) ++i;
    tokens.push_back({start, line.mid(start, i - start)});
  }
  return tokens;
}

QString bracketize(QStringView token) {
  if (token.startsWith(u'[') && token.endsWith(u']')) return token.toString();
  return u'[' + token.toString() + u']';
}

QString chordOnlyLine(QStringView line) {
  QStringList parts;
  for (const Token& token : chordTokens(line)) parts.push_back(bracketize(token.text));
  return parts.join(u' ');
}

// What the walk needs to know of each line, worked out once: the looks
// ahead (the next non-blank line, the tab run starting here) then cost
// nothing per look.
struct LineFacts {
  QString trimmed;
  std::optional<QString> directive;
  std::optional<QString> label;
  bool tab = false;
  qsizetype tabRun = 0;        // consecutive tab lines starting here
  qsizetype nextNonBlank = 0;  // first non-blank line at or after this one
};

std::vector<LineFacts> factsOf(const QStringList& lines) {
  const auto n = lines.size();
  // The extra entry stands for the end of the text, so facts[i + 1] can be read for the last line
  // too.
  std::vector<LineFacts> facts(static_cast<size_t>(n) + 1);
  facts[n].nextNonBlank = n;
  // Runs backwards because each line builds on the one below it: four tab lines in a row get
  // tabRun 4, 3, 2 and 1.
  for (qsizetype i = n - 1; i >= 0; --i) {
    LineFacts& f = facts[i];
    f.trimmed = trimShared(lines[i]);
    f.directive = directiveNameOf(f.trimmed);
    if (!f.directive) f.label = standaloneNonChordBracketLabel(f.trimmed);
    f.tab = isTabLine(f.trimmed);
    f.tabRun = f.tab ? facts[i + 1].tabRun + 1 : 0;
    f.nextNonBlank = f.trimmed.isEmpty() ? facts[i + 1].nextNonBlank : i;
  }
  return facts;
}

}  // namespace

QString mergeChordLineIntoLyric(const QString& chordLine, const QString& lyric) {
  const std::vector<Token> tokens = chordTokens(chordLine);
  if (tokens.empty()) return lyric;
  QString out;
  qsizetype cursor = 0;
  for (const Token& token : tokens) {
    // Clamping between the cursor and the lyric's end keeps the cuts in range and in order. Over
    // "Hello world", G at column 0 and C at column 6 give "[G]Hello [C]world"; a chord at column
    // 20 lands at the end.
    const qsizetype at = std::clamp(token.column, cursor, lyric.size());
    out += QStringView(lyric).mid(cursor, at - cursor);
    out += bracketize(token.text);
    cursor = at;
  }
  out += QStringView(lyric).mid(cursor);
  return out;
}

QString convertChordOverLyricsToChordPro(const QString& text) {
  QStringList lines = importLines(text);
  if (lines.back().isEmpty()) lines.pop_back();
  const std::vector<LineFacts> facts = factsOf(lines);
  const qsizetype n = lines.size();

  QString out;
  // Room for the text, its line breaks and a few directives: a long line
  // is then not copied again when its "\n" is appended.
  out.reserve(text.size() + n + 64);
  const auto write = [&out](QStringView line) {
    out += line;
    out += u'\n';
  };
  QString openEnv;  // empty: no section open
  bool sectionHasContent = false;
  bool verbatim = false;
  const auto closeSection = [&] {
    if (openEnv.isEmpty()) return;
    write(QString(QStringLiteral("{end_of_") + openEnv + u'}'));
    openEnv.clear();
  };
  // The caller writes the opening directive and passes the first line of a tab run; the result is
  // the index after the run.
  const auto writeTabBlock = [&](qsizetype from) {
    for (qsizetype k = from; k < from + facts[from].tabRun; ++k) write(lines[k]);
    write(u"{end_of_tab}");
    return from + facts[from].tabRun;
  };

  for (qsizetype i = 0; i < n;) {
    const LineFacts& f = facts[i];
    if (f.directive) {
      write(f.trimmed);
      if (isVerbatimSectionOpener(*f.directive)) verbatim = true;
      if (isVerbatimSectionCloser(*f.directive)) verbatim = false;
      ++i;
      continue;
    }
    // Directives are tested before this, or the closing one would be copied as content and the
    // block would run on to the end.
    if (verbatim) {
      write(lines[i]);
      ++i;
      continue;
    }
    if (f.label) {
      closeSection();
      const qsizetype next = facts[i + 1].nextNonBlank;
      // The label names the tab block itself, even across blank lines, which are dropped. No
      // section stays open, as writeTabBlock writes the end.
      if (next < n && facts[next].tabRun >= 4) {
        write(QString(QStringLiteral("{start_of_tab: ") + *f.label + u'}'));
        i = writeTabBlock(next);
        continue;
      }
      openEnv = envNameForLabel(*f.label);
      sectionHasContent = false;
      write(QString(QStringLiteral("{start_of_") + openEnv + QStringLiteral(": ") + *f.label + u'}'));
      ++i;
      continue;
    }
    if (f.trimmed.isEmpty()) {
      // Blank lines right under a label are left out. Later ones keep the section open between
      // stanzas, but before a new part the section is closed first, so the blank line falls
      // outside it.
      if (openEnv.isEmpty()) {
        write(u"");
      } else if (sectionHasContent) {
        const qsizetype next = facts[i].nextNonBlank;
        if (next == n || facts[next].label || facts[next].directive) closeSection();
        write(u"");
      }
      ++i;
      continue;
    }
    sectionHasContent = true;
    if (f.tabRun >= 4) {
      write(u"{start_of_tab}");
      i = writeTabBlock(i);
      continue;
    }
    if (isChordLine(f.trimmed) || isBracketedChordLine(f.trimmed)) {
      if (i + 1 < n) {
        const LineFacts& next = facts[i + 1];
        // Both lines are merged untrimmed, since columns count from the line's start. A next line
        // with chords of its own keeps them, and this one is written by itself.
        if (!next.trimmed.isEmpty() && !next.tab && !next.label && !next.directive && !isChordLine(next.trimmed) &&
            !hasInlineChordBracket(lines[i + 1])) {
          write(mergeChordLineIntoLyric(lines[i], lines[i + 1]));
          i += 2;
          continue;
        }
      }
      write(chordOnlyLine(lines[i]));
      ++i;
      continue;
    }
    write(lines[i]);
    ++i;
  }
  closeSection();
  return out;
}

}  // namespace qv
