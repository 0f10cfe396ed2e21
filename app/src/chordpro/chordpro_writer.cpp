/*
 * Turns the chart model back into ChordPro text and moves its chords to other pitches. Writing
 * runs down from the song through its items and lines, each appending to one shared buffer, so
 * line code that looks back must remember where its own text began. Transposing takes the same
 * path but builds new objects, handing back the existing one where nothing changes. Lyric text,
 * comments and delimiters come out in one normal form, while grids keep their source text, spacing
 * and line endings.
 */
#include "chordpro/chordpro_writer.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/metadata_edit.h"
#include "core/text.h"

#include <algorithm>

namespace qv {
namespace {

// Clamps while still 64 bits wide, so a huge number becomes kMaxCapo instead of wrapping when
// narrowed to int. Negative numbers become 0.
int clampCapo(qint64 capo) { return static_cast<int>(std::clamp<qint64>(capo, 0, kMaxCapo)); }

// Ends the line written from `start` on. The parser takes one "\r" before a
// "\n" for part of the line break, so a line whose text ends in "\r" gets
// one more, which keeps its own.
void endLine(QString& buffer, qsizetype start) {
  // The size test keeps an empty line from taking a "\r" that ends the previous line's text for
  // its own.
  if (buffer.size() > start && buffer.endsWith(u'\r')) buffer += u'\r';
  buffer += u'\n';
}

// The first chord with a root in a lyric line or grid row, as a key: its root,
// plus "m" when the quality reads as minor.
std::optional<QString> keyOfFirstChord(const std::vector<SectionPtr>& sections) {
  // Sections and lines are searched in chart order. The kinds let through below must be LyricLine
  // or derive from it, because the cast is unchecked; `continue` moves on to the next line.
  for (const auto& section : sections) {
    for (const auto& line : section->lines()) {
      switch (line->kind()) {
        case LineKind::lyric:
        case LineKind::grid:
        case LineKind::gridText: break;
        case LineKind::comment:
        case LineKind::tab:
        case LineKind::empty: continue;
      }
      for (const auto& segment : static_cast<const LyricLine&>(*line).segments()) {
        if (!segment.chord || !segment.chord->root()) continue;
        const QString& quality = segment.chord->quality();
        // Case matters here: "m7" and "min" count as minor, "maj7" and "M7" do not.
        const bool minor = quality.startsWith(u'm') && !quality.startsWith(u"maj");
        return *segment.chord->root() + (minor ? QStringLiteral("m") : QString());
      }
    }
  }
  return std::nullopt;
}

bool hasRoot(const std::optional<QString>& key) { return key && Chord::parse(*key).root(); }

}  // namespace

// Without a word a section is written with no delimiters. That holds for `none`, and also for a
// custom section that has no name.
std::optional<QString> sectionWord(SectionKind kind, const std::optional<QString>& customName) {
  switch (kind) {
    case SectionKind::none: return std::nullopt;
    case SectionKind::verse: return QStringLiteral("verse");
    case SectionKind::chorus: return QStringLiteral("chorus");
    case SectionKind::bridge: return QStringLiteral("bridge");
    case SectionKind::tab: return QStringLiteral("tab");
    case SectionKind::grid: return QStringLiteral("grid");
    case SectionKind::custom: return customName;
  }
  return std::nullopt;
}

// Writing.

void LyricLine::writeChordPro(QString& buffer) const {
  const qsizetype start = buffer.size();
  for (const auto& segment : segments_) {
    if (segment.chord) {
      buffer += u'[';
      buffer += segment.chord->text();
      buffer += u']';
    }
    buffer += segment.lyric;
  }
  // A chord alone on its line that is no likely chord ('[ A x]', the chord
  // "A x") would read back as a bracket label, a comment; a blank after its
  // bracket keeps it a chord, and the parser trims the blank again.
  if (standaloneNonChordBracketLabel(trimUnicode(QStringView(buffer).mid(start)))) {
    // The search begins at `start` because the buffer already holds earlier lines, whose brackets
    // must stay untouched.
    buffer.insert(buffer.indexOf(u'[', start) + 1, u' ');
  }
  endLine(buffer, start);
}

// The ending is the one read from the source, which may be "\r\n", "\r" or nothing at all for a
// last line, so none is added here.
void GridLine::writeChordPro(QString& buffer) const {
  buffer += raw_;
  buffer += ending_;
}

void GridTextLine::writeChordPro(QString& buffer) const {
  buffer += text_;
  buffer += ending_;
}

// The long names are written whatever the source used: both "{c: Intro}" and a lone "[Intro]" come
// back as "{comment: Intro}".
void CommentLine::writeChordPro(QString& buffer) const {
  switch (style_) {
    case CommentStyle::plain: buffer += QStringLiteral("{comment: "); break;
    case CommentStyle::italic: buffer += QStringLiteral("{comment_italic: "); break;
    case CommentStyle::box: buffer += QStringLiteral("{comment_box: "); break;
  }
  buffer += text_;
  buffer += QStringLiteral("}\n");
}

void TabLine::writeChordPro(QString& buffer) const {
  const qsizetype start = buffer.size();
  buffer += text_;
  endLine(buffer, start);
}

void EmptyLine::writeChordPro(QString& buffer) const { buffer += u'\n'; }

void MetaDirective::writeChordPro(QString& buffer) const {
  buffer += u'{';
  buffer += name_;
  // An absent value and an empty one differ: the first gives "{name}", the second "{name: }", and
  // the parser reads each back as it was.
  if (value_) {
    buffer += QStringLiteral(": ");
    buffer += *value_;
  }
  buffer += QStringLiteral("}\n");
}

void Section::writeChordPro(QString& buffer) const {
  if (rawOpener_) {
    buffer += *rawOpener_;
    // The raw body wins over the lines. It is set when a grid row could not be read, and the lines
    // then hold a content reading of the same text, so writing both would double it.
    if (rawGridBody_) {
      buffer += *rawGridBody_;
    } else {
      for (const auto& line : lines_) line->writeChordPro(buffer);
    }
    // A grid that was ended by another opener or by the end of the text has no raw closer, and
    // gets none here.
    if (rawCloser_) buffer += *rawCloser_;
    return;
  }
  // Sections without a raw opener get fresh delimiters, so "{soc}" becomes "{start_of_chorus}" and
  // a closer is written even if the source had none.
  const auto word = sectionWord(kind_, customName_);
  if (word) {
    buffer += QStringLiteral("{start_of_");
    buffer += *word;
    if (label_) {
      buffer += QStringLiteral(": ");
      buffer += *label_;
    }
    buffer += QStringLiteral("}\n");
  }
  for (const auto& line : lines_) line->writeChordPro(buffer);
  if (word) {
    buffer += QStringLiteral("{end_of_");
    buffer += *word;
    buffer += QStringLiteral("}\n");
  }
}

QString ChordProSong::toChordPro() const {
  QString buffer;
  for (const auto& item : items_) item->writeChordPro(buffer);
  return buffer;
}

// Transposition.

LinePtr LyricLine::transpose(int semitones, std::optional<bool> preferFlats) const {
  std::vector<ChordSegment> segments;
  segments.reserve(segments_.size());
  for (const auto& segment : segments_) {
    if (segment.chord) {
      segments.push_back(ChordSegment{segment.chord->transpose(semitones, preferFlats), segment.lyric});
    } else {
      segments.push_back(segment);
    }
  }
  return std::make_shared<const LyricLine>(std::move(segments));
}

// Bars and fillers carry no chord and keep their text. The offset is passed on unchanged;
// GridLine::transpose corrects it for the row.
GridTokenPtr GridToken::transpose(int semitones, std::optional<bool> preferFlats) const {
  if (!chord_) return std::make_shared<const GridToken>(text_, offset_, std::nullopt, isBar_);
  Chord moved = chord_->transpose(semitones, preferFlats);
  QString text = moved.text();
  return std::make_shared<const GridToken>(std::move(text), offset_, std::move(moved), isBar_);
}

LinePtr GridLine::transpose(int semitones, std::optional<bool> preferFlats) const {
  // Returns the same row even when a flat or sharp preference is given, so a move by 0 never
  // respells a grid.
  if (semitones == 0) return shared_from_this();
  std::vector<GridTokenPtr> tokens;
  tokens.reserve(tokens_.size());
  QString raw;
  qsizetype copied = 0;  // end of the old text taken over so far
  qsizetype growth = 0;  // how far later tokens have moved right
  for (const auto& token : tokens_) {
    const GridTokenPtr moved = token->transpose(semitones, preferFlats);
    // Copies the untouched text between tokens, which keeps the spacing. For "| A  E |" up 1, A at
    // 2 becomes two characters long, growth turns 1, and E at 5 lands at 6 as F, giving "| Bb  F
    // |" when flats are used. `copied` counts in the old text, `growth` is the difference to the
    // new.
    raw += QStringView(raw_).mid(copied, std::max<qsizetype>(0, token->offset() - copied));
    raw += moved->text();
    tokens.push_back(
        std::make_shared<const GridToken>(moved->text(), token->offset() + growth, moved->chord(), moved->isBar()));
    growth += moved->text().size() - token->text().size();
    copied = token->offset() + token->text().size();
  }
  raw += QStringView(raw_).mid(copied);
  // The catalogue moves in step with the row and keeps its order. The cell count carries over
  // because no token is added or dropped.
  std::vector<GridTokenPtr> catalogue;
  catalogue.reserve(catalogue_->size());
  for (const auto& token : *catalogue_) catalogue.push_back(token->transpose(semitones, preferFlats));
  return std::make_shared<const GridLine>(std::move(tokens),
                                          std::make_shared<const std::vector<GridTokenPtr>>(std::move(catalogue)),
                                          cellCount_, std::move(raw), ending_);
}

LinePtr CommentLine::transpose(int, std::optional<bool>) const { return shared_from_this(); }

LinePtr TabLine::transpose(int, std::optional<bool>) const { return shared_from_this(); }

LinePtr EmptyLine::transpose(int, std::optional<bool>) const { return shared_from_this(); }

SongItemPtr MetaDirective::transpose(int semitones, std::optional<bool> preferFlats) const {
  // Only "key" holds a pitch. Other directives, and a key whose value has no root, are returned as
  // they are.
  if (name_ != u"key" || !value_ || value_->isEmpty()) return shared_from_this();
  const Chord key = Chord::parse(*value_);
  if (!key.root()) return shared_from_this();
  return std::make_shared<const MetaDirective>(name_, key.transpose(semitones, preferFlats).text());
}

SongItemPtr Section::transpose(int semitones, std::optional<bool> preferFlats) const {
  std::vector<LinePtr> lines;
  lines.reserve(lines_.size());
  for (const auto& line : lines_) lines.push_back(line->transpose(semitones, preferFlats));
  return withLines(std::move(lines));
}

ChordProSongPtr ChordProSong::transpose(int semitones) const {
  std::vector<SongItemPtr> items;
  items.reserve(items_.size());
  for (const auto& item : items_) items.push_back(item->transpose(semitones, std::nullopt));
  return std::make_shared<const ChordProSong>(std::move(items));
}

// The chords move by `semitones` alone; the capo only influences whether flats or sharps are used,
// and a capo directive is not rewritten. A changed capo with 0 semitones therefore still builds a
// new song.
ChordProSongPtr ChordProSong::transposeInKey(int semitones, int capo, const std::optional<QString>& key) const {
  const QString* capoText = metadata_.get(QStringLiteral("capo"));
  // A missing or unreadable capo counts as 0.
  const int currentCapo = clampCapo(capoText ? parseStrictInt(*capoText).value_or(0) : 0);
  const int targetCapo = clampCapo(capo);
  if (semitones == 0 && currentCapo == targetCapo) return shared_from_this();

  std::optional<QString> referenceKey;
  // A blank key argument falls back to the chart's key directive. A non-blank one without a root
  // does not: it goes straight to the first chord.
  if (key && !trimUnicode(*key).isEmpty()) {
    referenceKey = key;
  } else if (const QString* written = metadata_.get(QStringLiteral("key"))) {
    referenceKey = *written;
  }
  bool inferred = false;
  if (!hasRoot(referenceKey)) {
    referenceKey = keyOfFirstChord(sections_);
    inferred = referenceKey.has_value();
  }
  // Chords inferred from the chart are shapes played with the current capo,
  // so the key they sound in is that far up.
  std::optional<bool> flats;
  if (referenceKey) {
    // G up 3 with target capo 1 gives 3 - 1 = 2, so the spelling follows A. Had that G been
    // inferred under a current capo of 2, the shift would be 4 and the spelling would follow B.
    // The remainder drops whole octaves and keeps the sign: -14 gives -2.
    const int shift = semitones % 12 - targetCapo + (inferred ? currentCapo : 0);
    flats = preferFlatsForKey(transposeKey(*referenceKey, shift));
  }

  std::vector<SongItemPtr> items;
  items.reserve(items_.size());
  for (const auto& item : items_) {
    switch (item->itemKind()) {
      case SongItemKind::metaDirective: {
        const auto& directive = static_cast<const MetaDirective&>(*item);
        // `break` leaves only the switch, so other directives reach the general call below, while
        // a key directive is finished here and skips it. Its new value comes from transposeKey,
        // without the capo-dependent `flats`.
        if (directive.name() != u"key") break;
        std::optional<QString> value;
        if (directive.value()) value = transposeKey(*directive.value(), semitones);
        items.push_back(std::make_shared<const MetaDirective>(directive.name(), std::move(value)));
        continue;
      }
      case SongItemKind::section: break;
    }
    items.push_back(item->transpose(semitones, flats));
  }
  return std::make_shared<const ChordProSong>(std::move(items));
}

}  // namespace qv
