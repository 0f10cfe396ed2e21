#pragma once

// The one text style of the chart and the one way it is measured. Every row
// item measures with these helpers and paints with the same font, so that a
// measured size is the drawn size.
//
// Thread: the UI thread (fonts).

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

struct ChartTextStyle {
  // The family first, then its fallbacks in order.
  QStringList families;
  qreal size = 14;  // logical pixels, fractions kept
  int weight = QFont::Normal;
  bool italic = false;
  qreal letterSpacing = 0;  // logical pixels
  // Each line box is size × factor high; none keeps the font's own line.
  std::optional<qreal> lineHeightFactor;
  QColor color;

  // The font of this style, sized through fontOfPixelSize (never a whole
  // pixel size).
  QFont font() const;
  ChartTextStyle withSize(qreal s) const;
  ChartTextStyle withColor(const QColor& c) const;
  bool operator==(const ChartTextStyle&) const = default;
};

// The width of `text` on one line in `style`, as measureTextWidth gives it;
// 0 for the empty text.
qreal chartTextWidth(const QString& text, const ChartTextStyle& style);

// The width of `text` laid out as one paragraph on one line in `style`,
// with `formats` styling parts of it, as a drawn text layout takes it (a
// synthesised slant included); 0 for the empty text.
qreal chartLayoutWidth(const QString& text, const ChartTextStyle& style,
                       const QList<QTextLayout::FormatRange>& formats = {});

// The height of one line in `style`: size × factor when the style sets a
// line-height factor, else the height of "Ag" laid out in the style.
qreal naturalLineHeight(const ChartTextStyle& style);

// How many widths and line heights were measured in this process, so tests
// can tell that scrolling and repainting measure nothing.
int chartTextMeasurements();

// The text measures of one build: each text's width in each font, and each
// style's line height, measured once and then answered from here. A view
// may hand its measures on to its next build (a transposition keeps every
// lyric): between beginBuild and endBuild the widths the new build asks for
// are carried over, and the rest go at endBuild.
class ChartTextMetrics {
 public:
  // chartTextWidth of `text` in `style`.
  qreal width(const QString& text, const ChartTextStyle& style);
  // naturalLineHeight of `style`.
  qreal lineHeight(const ChartTextStyle& style);
  void beginBuild();
  void endBuild();

 private:
  struct FontWidths {
    ChartTextStyle font;  // the style without colour or line height
    QHash<QString, qreal> widths;
  };
  static FontWidths& fontIn(std::vector<FontWidths>& fonts, const ChartTextStyle& style);
  std::vector<FontWidths> fonts_;
  std::vector<FontWidths> previous_;
  std::vector<std::pair<ChartTextStyle, qreal>> lineHeights_;  // without colour
};

// Where a line's baseline sits below its line box's top: with a factor h,
// ascent × size × h / (ascent + descent); without one, the font's ascent.
qreal baselineInLineBox(const ChartTextStyle& style);

}  // namespace qv
