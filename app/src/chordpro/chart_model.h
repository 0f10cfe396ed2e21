#pragma once

// The in-memory form of one song's ChordPro chart.
//
// Every node is immutable and held through std::shared_ptr<const ...>: an edit
// or a transposition builds new nodes and shares the unchanged ones, so a
// parsed chart may be handed to any number of views and threads at once.
// Nodes live in std::shared_ptr (std::make_shared): transpose() may hand back
// the very node it was called on, which needs that ownership. Sections, grid tokens and songs compare by
// identity (compare the pointers); the other nodes compare by value, as
// operator== below says.
//
// Writing (writeChordPro, toChordPro) and transposition are declared here and
// implemented with the writer (chordpro_writer.cpp).

#include "chordpro/chord.h"
#include "core/ordered_map.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// The order matters: the writer maps kinds to directive words by it.
enum class SectionKind { none, verse, chorus, bridge, tab, grid, custom };
// The directives "comment", "comment_italic" and "comment_box".
enum class CommentStyle { plain, italic, box };

// "SectionKind.verse", "CommentStyle.box": diagnostic text forms.
QString toString(SectionKind kind);
QString toString(CommentStyle style);

class Line;
class SongItem;
class Section;
class GridToken;
class ChordProSong;
using LinePtr = std::shared_ptr<const Line>;
using SongItemPtr = std::shared_ptr<const SongItem>;
using SectionPtr = std::shared_ptr<const Section>;
using GridTokenPtr = std::shared_ptr<const GridToken>;
using ChordProSongPtr = std::shared_ptr<const ChordProSong>;

// A chord and the lyric that follows it up to the next chord; a line's text
// before its first chord is a segment without a chord.
struct ChordSegment {
  std::optional<Chord> chord;
  QString lyric;  // possibly empty

  bool operator==(const ChordSegment& other) const = default;
  // 'ChordSegment(Chord(G), "Hello ")'; an absent chord prints as null.
  QString toString() const;
};

// The concrete line classes, one kind each: LyricLine, GridLine,
// GridTextLine, CommentLine, TabLine, EmptyLine. The three lyric kinds are
// all LyricLines. Callers dispatch on Line::kind() with a switch that names
// every kind and has no default, so that a new kind fails the build
// (-Wswitch) until it is added to every switch; once a case has picked the
// kind, a static_cast to its class is safe.
enum class LineKind { lyric, grid, gridText, comment, tab, empty };

// One chart line; see LineKind for telling the kinds apart.
class Line : public std::enable_shared_from_this<Line> {
 public:
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // The line's concrete class.
  LineKind kind() const { return kind_; }

  // Appends the line's chart text, line break included.
  virtual void writeChordPro(QString& buffer) const = 0;
  // A copy with every chord moved by `semitones`; `preferFlats` overrides each
  // chord's spelling, absent keeps it. May return this very line.
  virtual LinePtr transpose(int semitones, std::optional<bool> preferFlats) const = 0;
  // Value equality as operator== describes it.
  virtual bool equals(const Line& other) const = 0;
  // Diagnostic text form: 'CommentLine(Intro)', 'TabLine(e|---)', 'EmptyLine()'.
  virtual QString toString() const = 0;

 protected:
  explicit Line(LineKind kind) : kind_(kind) {}

 private:
  LineKind kind_;
};

// Lyric kinds equal each other when their segments are equal; every other
// kind equals only a line of exactly its own kind with equal fields.
bool operator==(const Line& a, const Line& b);
// Element-by-element equality of two line lists (by value, not by pointer).
bool linesEqual(const std::vector<LinePtr>& a, const std::vector<LinePtr>& b);

// A line of lyrics with inline chords.
class LyricLine : public Line {
 public:
  // The segments in order; an empty list is a line without text.
  explicit LyricLine(std::vector<ChordSegment> segments);

  const std::vector<ChordSegment>& segments() const { return segments_; }
  // Whether any segment has a chord (unparsed chords count).
  bool hasChords() const { return hasChords_; }
  // Chords with nothing else but blanks, tabs, bars and repeat counts such as
  // 'x2', 'X 3' or '(x2)' between them. Never true without chords.
  virtual bool isChordsOnly() const;

  void writeChordPro(QString& buffer) const override;
  // Always a plain LyricLine, also for a GridTextLine.
  LinePtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const Line& other) const final;
  QString toString() const override;

 protected:
  // For the grid kinds.
  LyricLine(LineKind kind, std::vector<ChordSegment> segments);

 private:
  std::vector<ChordSegment> segments_;
  bool hasChords_;
};

// One cell or bar sign of a grid row. Compared by identity.
class GridToken {
 public:
  // `chord` only for chord cells; bars and fillers have none.
  GridToken(QString text, qsizetype offset, std::optional<Chord> chord, bool isBar);

  // The token as written.
  const QString& text() const { return text_; }
  // Index of the token's first character in its row's raw text (UTF-16).
  qsizetype offset() const { return offset_; }
  // Present exactly for chord cells.
  const std::optional<Chord>& chord() const { return chord_; }
  // True for "|", "||", "|.", "|:", ":|" and ":|:".
  bool isBar() const { return isBar_; }

  // A new token: a chord cell gets the moved chord and its text; offset and
  // bar flag are kept.
  GridTokenPtr transpose(int semitones, std::optional<bool> preferFlats) const;

 private:
  QString text_;
  qsizetype offset_;
  std::optional<Chord> chord_;
  bool isBar_;
};

// The catalogue of a grid, one list held by all its rows.
using GridCataloguePtr = std::shared_ptr<const std::vector<GridTokenPtr>>;

// One row of a chord grid. Its segments (one per token, with the token's chord
// and an empty lyric) are derived from the tokens.
class GridLine : public LyricLine {
 public:
  // The rows of one grid pass the same catalogue (not null) and cell count.
  GridLine(std::vector<GridTokenPtr> tokens, GridCataloguePtr catalogue, int cellCount, QString raw, QString ending);

  // The row's tokens in order.
  const std::vector<GridTokenPtr>& tokens() const { return tokens_; }
  // Shared by the rows of one grid: one token per distinct token text of the
  // whole grid, in order of first appearance, each the last seen with that
  // text. Renderers measure a common cell width over it.
  const std::vector<GridTokenPtr>& catalogue() const { return *catalogue_; }
  // Shared by the rows of one grid: the most non-bar tokens in any row.
  int cellCount() const { return cellCount_; }
  // The row's source text without its line break.
  const QString& raw() const { return raw_; }
  // The line break that followed it: "\n", "\r\n", "\r" or empty.
  const QString& ending() const { return ending_; }

  // Simply hasChords().
  bool isChordsOnly() const override;
  void writeChordPro(QString& buffer) const override;
  // By 0 semitones the same row; otherwise cells re-spelled in place, the
  // spacing kept as written and later tokens moved along.
  LinePtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  QString toString() const override;

 private:
  std::vector<GridTokenPtr> tokens_;
  GridCataloguePtr catalogue_;
  int cellCount_;
  QString raw_;
  QString ending_;
};

// A raw line of a grid body: one segment without a chord holding the text.
class GridTextLine : public LyricLine {
 public:
  // `text` without its line break, `ending` the break that followed it.
  GridTextLine(QString text, QString ending);

  // The line without its line break.
  const QString& text() const { return text_; }
  // As GridLine::ending().
  const QString& ending() const { return ending_; }

  void writeChordPro(QString& buffer) const override;
  QString toString() const override;

 private:
  QString text_;
  QString ending_;
};

// A comment directive, or a bracket label standing alone on its line.
class CommentLine : public Line {
 public:
  // An empty text is a comment without words ('{comment: }').
  CommentLine(QString text, CommentStyle style);

  const QString& text() const { return text_; }
  CommentStyle style() const { return style_; }

  void writeChordPro(QString& buffer) const override;
  // Comments never change: returns this line.
  LinePtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const Line& other) const override;
  QString toString() const override;

 private:
  QString text_;
  CommentStyle style_;
};

// One verbatim line of a tab block.
class TabLine : public Line {
 public:
  // The line as written, without its line break.
  explicit TabLine(QString text);

  const QString& text() const { return text_; }

  void writeChordPro(QString& buffer) const override;
  // Tabs never change: returns this line.
  LinePtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const Line& other) const override;
  QString toString() const override;

 private:
  QString text_;
};

// A blank line. There is one instance, shared everywhere.
class EmptyLine : public Line {
 public:
  static const std::shared_ptr<const EmptyLine>& instance();

  void writeChordPro(QString& buffer) const override;
  // Returns this line.
  LinePtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const Line& other) const override;
  QString toString() const override;

 private:
  EmptyLine() : Line(LineKind::empty) {}
};

// The concrete item classes, one kind each. Dispatch on SongItem::itemKind()
// as on LineKind: a switch over every kind, without default.
enum class SongItemKind { metaDirective, section };

// A top-level item of a chart: a Section or a MetaDirective.
class SongItem : public std::enable_shared_from_this<SongItem> {
 public:
  virtual ~SongItem() = default;
  SongItem(const SongItem&) = delete;
  SongItem& operator=(const SongItem&) = delete;

  // The item's concrete class (named apart from Section::kind(), the kind of
  // section).
  SongItemKind itemKind() const { return itemKind_; }

  // Appends the item's chart text.
  virtual void writeChordPro(QString& buffer) const = 0;
  // A transposed copy (see Line::transpose); may return this very item.
  virtual SongItemPtr transpose(int semitones, std::optional<bool> preferFlats) const = 0;
  // Value equality for directives, identity for sections.
  virtual bool equals(const SongItem& other) const = 0;
  // Diagnostic text form: 'MetaDirective(title, Home)'.
  virtual QString toString() const = 0;

 protected:
  explicit SongItem(SongItemKind kind) : itemKind_(kind) {}

 private:
  SongItemKind itemKind_;
};

bool operator==(const SongItem& a, const SongItem& b);

// A directive that is neither a section delimiter nor a comment.
class MetaDirective : public SongItem {
 public:
  // `name` already canonical; see value() for what absent and empty mean.
  MetaDirective(QString name, std::optional<QString> value);

  // The canonical name: trimmed, lower case, short aliases resolved (as
  // canonicalDirectiveName gives it).
  const QString& name() const { return name_; }
  // The trimmed text after the first colon; absent without a colon, empty
  // when nothing follows it.
  const std::optional<QString>& value() const { return value_; }

  void writeChordPro(QString& buffer) const override;
  // Only a "key" directive with a chord-like value changes.
  SongItemPtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const SongItem& other) const override;
  QString toString() const override;

 private:
  QString name_;
  std::optional<QString> value_;
};

// One block of chart lines. A `none` section holds lines outside any
// delimited section. Compared by identity.
class Section : public SongItem {
 public:
  // The raw texts are set only by the parser, for grids read from text.
  Section(SectionKind kind, std::optional<QString> label, std::vector<LinePtr> lines,
          std::optional<QString> customName = std::nullopt, std::optional<QString> rawOpener = std::nullopt,
          std::optional<QString> rawCloser = std::nullopt, std::optional<QString> rawGridBody = std::nullopt);

  SectionKind kind() const { return kind_; }
  // The opener's label ('Verse 1'); for a grid, the label of its attributes.
  const std::optional<QString>& label() const { return label_; }
  const std::vector<LinePtr>& lines() const { return lines_; }
  // For kind custom, the name after "start_of_"; absent for other kinds.
  const std::optional<QString>& customName() const { return customName_; }
  // Grids read from text: the exact opener line with its line break.
  const std::optional<QString>& rawOpener() const { return rawOpener_; }
  // Grids read from text and closed by a directive: that exact line.
  const std::optional<QString>& rawCloser() const { return rawCloser_; }
  // Grids whose rows were not all grid rows: the exact body text. While
  // present the writer emits it instead of the lines.
  const std::optional<QString>& rawGridBody() const { return rawGridBody_; }

  // A copy with other lines. Everything else is kept, except the raw grid
  // body, which survives only when the new lines equal the old ones.
  SectionPtr withLines(std::vector<LinePtr> lines) const;

  void writeChordPro(QString& buffer) const override;
  // Every line transposed, then withLines().
  SongItemPtr transpose(int semitones, std::optional<bool> preferFlats) const override;
  bool equals(const SongItem& other) const override;
  QString toString() const override;

 private:
  SectionKind kind_;
  std::optional<QString> label_;
  std::vector<LinePtr> lines_;
  std::optional<QString> customName_;
  std::optional<QString> rawOpener_;
  std::optional<QString> rawCloser_;
  std::optional<QString> rawGridBody_;
};

// One parsed chart. Compared by identity; always held by a shared_ptr.
class ChordProSong : public std::enable_shared_from_this<ChordProSong> {
 public:
  // The items in source order; sections, metadata and hasChords are derived
  // from them here, once.
  explicit ChordProSong(std::vector<SongItemPtr> items);
  ChordProSong(const ChordProSong&) = delete;
  ChordProSong& operator=(const ChordProSong&) = delete;

  // The items in source order.
  const std::vector<SongItemPtr>& items() const { return items_; }
  // The Section items in order.
  const std::vector<SectionPtr>& sections() const { return sections_; }
  // Directive name to value in order of first occurrence; the first of
  // several wins, '{meta: capo 3}' counts as 'capo', directives without a
  // value add nothing.
  const OrderedMap<QString, QString>& metadata() const { return metadata_; }
  // Whether some section holds a lyric line or grid row with a chord.
  bool hasChords() const { return hasChords_; }

  // The chart as canonical ChordPro text; the empty song gives "".
  QString toChordPro() const;
  // Every chord moved by `semitones` in its own spelling.
  ChordProSongPtr transpose(int semitones) const;
  // Moves every chord by `semitones` and spells chords and key for the key
  // the reader plays in with a capo on fret `capo` (clamped to 0..11). `key`
  // (when not blank) is the written key, else the chart's {key}, else one is
  // inferred from the first chord. Returns this very song when nothing moves
  // (0 semitones and the capo already at `capo`).
  ChordProSongPtr transposeInKey(int semitones, int capo, const std::optional<QString>& key) const;

 private:
  std::vector<SongItemPtr> items_;
  std::vector<SectionPtr> sections_;
  OrderedMap<QString, QString> metadata_;
  bool hasChords_;
};

// The heading of a custom section: 'guitar_solo' gives 'guitar solo'.
QString customSectionHeading(const QString& name);

// One drawing mark of a grid bar sign: a circle when `dot`, else a rectangle.
// x and width are fractions of the sign's slot width, y and height of the row
// height.
struct GridBarMark {
  bool dot;
  double height;
  double width;
  double x;
  double y;

  bool operator==(const GridBarMark& other) const = default;
};

// The marks of a bar sign in drawing order: the stroke(s), then repeat dots
// on the side of each ":".
std::vector<GridBarMark> gridBarMarks(const QString& barText);

}  // namespace qv
