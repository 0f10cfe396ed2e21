/*
 * Reads the text as a header followed by a body, in one loop whose `inHeader` flag goes from true
 * to false at most once. Header lines turn into directives, either as "key: value" fields or by
 * position; the first line that fits neither is handled as body in the same turn. The body only
 * gains section directives, and the joined result goes through convertChordOverLyricsToChordPro
 * last.
 */
#include "import/onsong.h"

#include "core/ecma_regex.h"
#include "core/text.h"
#include "import/chord_line.h"
#include "import/chord_over_lyrics.h"
#include "import/import_text.h"
#include "import/section_label.h"

#include <QStringList>

namespace qv {
namespace {

// The header keys that have a directive of their own.
std::optional<QString> headerDirective(const QString& key) {
  const QString lower = key.toLower();
  if (lower == u"title" || lower == u"artist" || lower == u"key" || lower == u"tempo" || lower == u"capo" ||
      lower == u"time" || lower == u"duration") {
    return lower;
  }
  if (lower == u"bpm") return QStringLiteral("tempo");
  return std::nullopt;
}

}  // namespace

std::optional<OnSongField> onSongFieldOf(const QString& line) {
  // The key class has no colon or digit, so the cut is at the first ":" ('Note: a: b' gives "Note"
  // and "a: b") and 'Verse 1: x' is no field. The line should come in trimmed, since a leading
  // space fails the match.
  static thread_local const EcmaRegex field(QStringLiteral("^([A-Za-z][A-Za-z ()]{0,30}?)\\s*:\\s*(.+)$"));
  const EcmaMatch m = field.match(line);
  if (!m.hasMatch()) return std::nullopt;
  return OnSongField{trimUnicode(m.capturedView(1)), trimUnicode(m.capturedView(2))};
}

bool isBlankBookLine(const QString& line) {
  static thread_local const EcmaRegex book(QStringLiteral("^Book\\s*:$"), {.caseInsensitive = true});
  return book.hasMatch(line);
}

std::optional<QString> onSongSectionLabelOf(const QString& line) {
  static thread_local const EcmaRegex header(QStringLiteral("^(.{1,40}):$"));
  const EcmaMatch m = header.match(line);
  if (!m.hasMatch()) return std::nullopt;
  return trimUnicode(m.capturedView(1));
}

bool isOnSongSectionLabel(const QString& line) { return onSongSectionLabelOf(line).has_value(); }

QString convertOnSongToChordPro(const QString& text) {
  const QStringList lines = importLines(text);
  QStringList out;
  bool inHeader = true;
  bool sawTitle = false;
  bool sawArtist = false;
  QString openEnv;  // empty: no section open
  const auto closeSection = [&] {
    if (openEnv.isEmpty()) return;
    out.push_back(QStringLiteral("{end_of_") + openEnv + u'}');
    openEnv.clear();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QString trimmed = trimShared(line);
    if (inHeader) {
      if (trimmed.isEmpty()) {
        // Blank lines above the title are skipped, and one after a title or artist ends the
        // header. A 'Key: G' field alone does not count for this.
        if (sawTitle || sawArtist) inHeader = false;
        continue;
      }
      // Without this, "Book:" would read as a section label and end the header before the fields
      // below it.
      if (isBlankBookLine(trimmed) && i + 1 < lines.size() && onSongFieldOf(trimShared(lines[i + 1]))) continue;
      if (const auto field = onSongFieldOf(trimmed)) {
        if (const auto name = headerDirective(field->key)) {
          QString value = field->value;
          // 'Key: [G]' gives '{key: G}'.
          if (value.size() >= 2 && value.startsWith(u'[') && value.endsWith(u']')) {
            value = trimUnicode(QStringView(value).mid(1, value.size() - 2));
          }
          out.push_back(u'{' + *name + QStringLiteral(": ") + value + u'}');
          if (*name == u"title") sawTitle = true;
          if (*name == u"artist") sawArtist = true;
        } else {
          out.push_back(QStringLiteral("{comment: ") + field->key + QStringLiteral(": ") + field->value + u'}');
        }
        continue;
      }
      if (!isOnSongSectionLabel(trimmed) && !hasInlineChordBracket(trimmed) && (!sawTitle || !sawArtist)) {
        // Fields set the same flags, so after 'Title: X' the first plain line is the artist, and
        // after only 'Artist: X' it is the title.
        out.push_back((sawTitle ? QStringLiteral("{artist: ") : QStringLiteral("{title: ")) + trimmed + u'}');
        (sawTitle ? sawArtist : sawTitle) = true;
        continue;
      }
      inHeader = false;
    }
    if (trimmed.isEmpty()) {
      out.push_back(QString());
    } else if (const auto label = onSongSectionLabelOf(trimmed)) {
      closeSection();
      openEnv = envNameForLabel(*label);
      out.push_back(QStringLiteral("{start_of_") + openEnv + QStringLiteral(": ") + *label + u'}');
    } else {
      // The untrimmed line goes out, because leading spaces place a chord over its syllable in the
      // merge below.
      out.push_back(line);
    }
  }
  closeSection();
  return convertChordOverLyricsToChordPro(out.join(u'\n'));
}

}  // namespace qv
