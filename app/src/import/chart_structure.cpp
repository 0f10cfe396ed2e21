/*
 * Turns loosely marked chart text into ChordPro in passes: page furniture goes first, title-like
 * opening lines become directives and plain headings become bracket labels, then
 * convertChordOverLyricsToChordPro opens sections and merges chord lines, and inferChoruses marks
 * the repeated blocks. The order matters: the converter knows bracket labels but not plain
 * headings, and inferChoruses relies on the section directives in the converter's output to leave
 * labelled parts alone. No state is kept between calls.
 */
#include "import/chart_structure.h"

#include "chordpro/chordpro_parser.h"
#include "core/text.h"
#include "import/chart_likeness.h"
#include "import/chord_line.h"
#include "import/chord_over_lyrics.h"
#include "import/directive_line.h"
#include "import/import_text.h"
#include "import/page_furniture.h"
#include "import/section_label.h"
#include "import/tab_line.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace qv {
namespace {

bool isSectionOpener(const QString& name) {
  return name.startsWith(u"start_of_") || name == u"soc" || name == u"sov" || name == u"sob" || name == u"sot" ||
         name == u"sog";
}

bool isSectionCloser(const QString& name) {
  return name.startsWith(u"end_of_") || name == u"eoc" || name == u"eov" || name == u"eob" || name == u"eot" ||
         name == u"eog";
}

bool isTitleLike(const QString& line) {
  // The colon keeps a field such as 'Key: G' from being taken for a title, and the braces do the
  // same for a line that is already a directive.
  static constexpr QStringView disqualifying = u"{}[]:";
  return line.size() <= 80 && !isLyricLine(line) && !isChordLine(line) && !isBracketedChordLine(line) &&
         !isTabLine(line) && std::none_of(line.begin(), line.end(), [](QChar c) { return disqualifying.contains(c); });
}

// The line without its bracketed chords, trimmed, white space runs made one
// space: the words by which lyric blocks compare.
QString lyricWords(const QString& line) {
  QString stripped;
  qsizetype copied = 0;
  for (const BracketToken& token : bracketTokens(line)) {
    // Brackets that hold no chord stay in the words; '[G]Walking [C]home' gives "Walking home".
    if (!isBracketedChordToken(QStringView(line).mid(token.start, token.end - token.start))) continue;
    stripped += QStringView(line).mid(copied, token.start - copied);
    copied = token.end;
  }
  if (copied > 0) stripped += QStringView(line).mid(copied);
  const QString& source = copied == 0 ? line : stripped;
  const QList<QStringView> pieces = lineTokens(source);
  if (pieces.size() == 1 && pieces.front().size() == source.size()) return source;
  QString words;
  for (const QStringView piece : pieces) {
    if (!words.isEmpty()) words += u' ';
    words += piece;
  }
  return words;
}

}  // namespace

std::optional<QString> structureLabelOf(const QString& line) {
  const QString trimmed = trimShared(line);
  if (auto label = standaloneNonChordBracketLabel(trimmed)) return label;
  return plainSectionLabel(trimmed);
}

QString structureChart(const QString& text, bool stripWebBoundaries) {
  QStringList lines = importLines(stripPageFurniture(text, true, stripWebBoundaries));
  const auto blank = [](const QString& line) { return trimShared(line).isEmpty(); };
  while (!lines.isEmpty() && blank(lines.front())) lines.pop_front();
  while (!lines.isEmpty() && blank(lines.back())) lines.pop_back();

  std::vector<std::optional<QString>> labels;
  labels.reserve(lines.size());
  for (const QString& line : lines) labels.push_back(structureLabelOf(line));
  qsizetype firstChartLine = -1;
  for (qsizetype i = 0; i < lines.size() && firstChartLine < 0; ++i) {
    if (labels[i] || isChordLine(lines[i]) || isTabLine(lines[i])) firstChartLine = i;
  }

  QStringList out;
  qsizetype bodyStart = 0;
  if (firstChartLine >= 0) {
    QStringList header;
    for (qsizetype i = 0; i < firstChartLine; ++i) {
      if (QString trimmed = trimShared(lines[i]); !trimmed.isEmpty()) header.push_back(trimmed);
    }
    // One unfit line, or a third one, leaves the whole opening in the body. When the header is
    // taken, bodyStart moves past it, so its lines are not written twice and its blank lines are
    // dropped.
    if ((header.size() == 1 || header.size() == 2) && std::all_of(header.begin(), header.end(), isTitleLike)) {
      out.push_back(QStringLiteral("{title: ") + header[0] + u'}');
      if (header.size() == 2) out.push_back(QStringLiteral("{artist: ") + header[1] + u'}');
      bodyStart = firstChartLine;
    }
  }

  bool verbatim = false;
  bool inSection = false;
  for (qsizetype i = bodyStart; i < lines.size(); ++i) {
    const auto name = directiveNameOf(trimShared(lines[i]));
    if (!name) {
      // Inside a section the heading stays as it is, since a bracket label there would make the
      // converter open another section.
      out.push_back(!verbatim && !inSection && labels[i] ? u'[' + *labels[i] + u']' : lines[i]);
      continue;
    }
    out.push_back(lines[i]);
    if (isVerbatimSectionOpener(*name)) verbatim = true;
    if (isVerbatimSectionCloser(*name)) verbatim = false;
    if (isSectionOpener(*name)) inSection = true;
    if (isSectionCloser(*name)) inSection = false;
  }
  return inferChoruses(convertChordOverLyricsToChordPro(out.join(u'\n')));
}

QString inferChoruses(const QString& text) {
  const QStringList lines = text.split(u'\n');
  struct Block {
    qsizetype start;
    qsizetype end;
    QString key;
  };
  std::vector<Block> blocks;
  qsizetype openStart = -1;
  QStringList openKey;
  const auto finish = [&](qsizetype at) {
    // A block of chords without words is dropped: all such blocks would share the empty key and
    // count as repeats of each other.
    if (openStart >= 0 && !openKey.isEmpty()) blocks.push_back({openStart, at, openKey.join(u'\n')});
    openStart = -1;
    openKey.clear();
  };

  bool verbatim = false;
  bool inSection = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString trimmed = trimShared(lines[i]);
    const auto name = directiveNameOf(trimmed);
    if (verbatim) {
      if (name && isVerbatimSectionCloser(*name)) verbatim = inSection = false;
      continue;
    }
    if (name) {
      finish(i);
      if (isVerbatimSectionOpener(*name)) verbatim = true;
      if (isSectionOpener(*name)) inSection = true;
      if (isSectionCloser(*name)) inSection = false;
      continue;
    }
    if (trimmed.isEmpty() || inSection) {
      finish(i);
      continue;
    }
    const QString words = lyricWords(trimmed);
    if (!words.isEmpty() && !isLyricLine(words)) {
      // A cue such as 'Repeat x2': what follows it up to the next blank or
      // directive line belongs to the cue, not to a block.
      finish(i);
      // Stops one line short of the blank or directive line, so that the main loop still sees it;
      // it may open a section.
      while (i + 1 < lines.size()) {
        const QString next = trimShared(lines[i + 1]);
        if (next.isEmpty() || directiveNameOf(next)) break;
        ++i;
      }
      continue;
    }
    if (openStart < 0) openStart = i;
    // A line of chords alone belongs to the block and may open it, yet adds nothing to the key, so
    // blocks match by their words whatever their chords.
    if (!words.isEmpty()) openKey.push_back(words);
  }
  finish(lines.size());

  QHash<QString, int> occurrences;
  for (const Block& block : blocks) ++occurrences[block.key];
  QSet<qsizetype> starts;
  QSet<qsizetype> ends;
  for (const Block& block : blocks) {
    if (occurrences.value(block.key) < 2) continue;
    starts.insert(block.start);
    ends.insert(block.end);
  }
  if (starts.isEmpty()) return text;
  QStringList out;
  for (qsizetype j = 0; j < lines.size(); ++j) {
    // An end is the index after the block's last line. One equal to lines.size() is not reached by
    // this loop, so the text must end with a line break: the split then leaves an empty last line,
    // and the last block ends there at the latest.
    if (ends.contains(j)) out.push_back(QStringLiteral("{end_of_chorus}"));
    if (starts.contains(j)) out.push_back(QStringLiteral("{start_of_chorus: Chorus}"));
    out.push_back(lines[j]);
  }
  return out.join(u'\n');
}

}  // namespace qv
