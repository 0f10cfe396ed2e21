#pragma once

// The shape behind chord symbols, chosen from the shading setting, the
// theme and the text size, and the text row that draws a text with patches
// behind chosen ranges.
//
// Thread: the UI thread.

#include "settings/chord_display_options.h"
#include "ui/chart/chart_row_item.h"
#include "ui/chart/chart_text_style.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// A range of UTF-16 code units, start inclusive, end exclusive.
struct TextRange {
  int start = 0;
  int end = 0;
  bool operator==(const TextRange&) const = default;
};

struct ChordPatch {
  std::optional<QColor> fill;
  std::optional<QColor> border;
  qreal borderWidth = 1;
  qreal radius = 0;
  qreal horizontalPadding = 0;  // beyond the glyphs on each side
  std::optional<qreal> maxHeight;

  bool operator==(const ChordPatch&) const = default;

  // The patch for chords above the lyrics (`inlineChords` false; none when
  // shading is off) or inside them (never none).
  static std::optional<ChordPatch> resolve(const QColor& chordColor, bool inlineChords, const QColor& lyricColor,
                                           ChordShading shading, const QColor& background, qreal fontSize);
  // The colour chord symbols are written in so that they stay readable on
  // their patch.
  static QColor textColor(const QColor& chordColor, ChordShading shading, const QColor& background);
};

size_t qHash(const ChordPatch& patch, size_t seed = 0);

// Whether `background` counts as dark: (L + 0.05)² ≤ 0.15.
bool isDarkBackground(const QColor& background);

// The maximal runs of characters other than " " (tabs are characters).
std::vector<TextRange> nonSpaceRanges(const QString& text);

// A text shaped for drawing at `width` (unbounded: on one line), with its
// size.
struct ShapedChartText {
  qreal width;
  std::unique_ptr<QTextLayout> layout;
  QSizeF size;
};

// The one-line shapings of plain texts (no formats) of one chart view,
// shared by every row that shows the same text in the same font: chord
// symbols repeat, and lyrics stay the same across a transposition. The view
// keeps one cache from build to build; a build that ends drops what it did
// not use.
class ChartShapingCache {
 public:
  using Shaped = std::shared_ptr<const ShapedChartText>;
  // The kept shaping of `text` in `style` (its colour aside), else none.
  Shaped find(const QString& text, const ChartTextStyle& style);
  void keep(const QString& text, const ChartTextStyle& style, Shaped shaped);
  // A build starts and ends: what the ended build did not ask for goes.
  void beginBuild();
  void endBuild();

 private:
  struct Font {
    ChartTextStyle style;  // without colour
    QHash<QString, Shaped> texts;
  };
  static Font& fontIn(std::vector<Font>& fonts, const ChartTextStyle& style);
  std::vector<Font> current_;
  std::vector<Font> previous_;
};

// A text, wrapped to its width, with a patch drawn behind each range of
// `chords`. Shaping is kept per width; a text that fits on one line is
// measured without line breaking. Text is laid out with QTextLayout only,
// never read as markup.
class ChordPatchText final : public ChartRowItem {
 public:
  // `formats` style parts of `text` over `style` (the inline chords).
  // A plain text takes its one-line shaping from `shapings` when given.
  ChordPatchText(QString text, ChartTextStyle style, QList<QTextLayout::FormatRange> formats,
                 std::vector<TextRange> chords, std::optional<ChordPatch> patch, ChartShapingCache* shapings = nullptr);
  ~ChordPatchText() override;

  const QString& text() const { return text_; }
  // A different value drops the patch rectangles and repaints; an equal one
  // does nothing.
  void setChords(std::vector<TextRange> chords);
  void setPatch(std::optional<ChordPatch> patch);

  // The patch rectangles of the current layout, computed on first use.
  const std::vector<QRectF>& patchRects() const;
  // Whether the rectangles are computed and kept.
  bool hasPatchRects() const { return rects_.has_value(); }
  // How many text layouts beyond the one-line form the row made: one for
  // measuring at other widths, one per width laid out.
  int shapings() const { return shapings_; }

  QSizeF drySize(const ChartHeaderConstraints& constraints) const override;
  qreal maxIntrinsicWidth() const override { return naturalWidth_; }
  QSizeF layout(const ChartHeaderConstraints& constraints) override;
  void paint(QPainter& painter) const override;
  QList<ChartAccessibleElement> accessibleElements() const override;

 private:
  using Shaped = ShapedChartText;
  std::shared_ptr<const Shaped> shapedFor(qreal width) const;
  std::unique_ptr<QTextLayout> makeLayout(qreal width, QSizeF& size) const;
  // Breaks `layout` into lines of `width` (unbounded: one line); its size.
  QSizeF breakLines(QTextLayout& layout, qreal width) const;

  QString text_;
  ChartTextStyle style_;
  QList<QTextLayout::FormatRange> formats_;
  std::vector<TextRange> chords_;
  std::optional<ChordPatch> patch_;
  qreal naturalWidth_ = 0;
  mutable std::vector<std::shared_ptr<const Shaped>> shaped_;  // the one-line form first, then recent widths
  std::shared_ptr<const Shaped> current_;                      // of the last layout
  mutable std::unique_ptr<QTextLayout> measuring_;             // broken again for each dry width
  mutable std::vector<std::pair<qreal, QSizeF>> drySizes_;
  mutable std::optional<std::vector<QRectF>> rects_;
  mutable int shapings_ = 0;
};

}  // namespace qv
