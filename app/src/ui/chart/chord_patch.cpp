/*
 * Draws chart text with rounded patches behind its chords, choosing the patch colours and sizes
 * from shading, background and font size. A ChordPatchText is shaped unwrapped at construction,
 * taking that shaping from ChartShapingCache when it can. Size queries then break lines on a
 * separate scratch layout, layout() picks the shaping to draw, and painting derives the patch
 * rectangles from it on first need. A new layout, chord list or patch discards those rectangles.
 */
#include "ui/chart/chord_patch.h"

#include "ui/chart/section_heading.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Counts wrapped layouts only; the unwrapped one is held in addition to these.
constexpr size_t kShapedWidthsKept = 4;
constexpr size_t kDryWidthsKept = 8;

QColor withAlpha(const QColor& colour, qreal alpha) {
  QColor c = colour;
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

bool isDarkBackground(const QColor& background) {
  // The square root of 0.15 is about 0.387, so a background counts as dark up to a relative
  // luminance of about 0.337.
  const qreal l = relativeLuminance(background) + 0.05;
  return l * l <= 0.15;
}

std::optional<ChordPatch> ChordPatch::resolve(const QColor& chordColor, bool inlineChords, const QColor& lyricColor,
                                              ChordShading shading, const QColor& background, qreal fontSize) {
  // Inline chords still get a patch with shading off: an outline without fill, mixed from the
  // background and lyric colours below.
  if (shading == ChordShading::off && !inlineChords) return std::nullopt;
  const bool dark = isDarkBackground(background);
  ChordPatch patch;
  // Size 20 gives a radius of 2.4, while size 10 would give 1.2 and is raised to 1.5, and size 30
  // would give 3.6 and is cut to 3.
  patch.radius = std::clamp(fontSize * 0.12, 1.5, 3.0);
  patch.borderWidth = 1;
  patch.horizontalPadding = inlineChords ? 0 : 0.1 * fontSize;
  if (inlineChords) patch.maxHeight = 1.3 * fontSize;
  switch (shading) {
    case ChordShading::strong: patch.fill = withAlpha(chordColor, 1); break;
    case ChordShading::soft:
      patch.fill = withAlpha(chordColor, dark ? 0.24 : 0.14);
      if (inlineChords) patch.border = withAlpha(chordColor, dark ? 0.38 : 0.28);
      break;
    case ChordShading::off: patch.border = lerpColour(background, lyricColor, dark ? 0.32 : 0.26); break;
  }
  return patch;
}

QColor ChordPatch::textColor(const QColor& chordColor, ChordShading shading, const QColor& background) {
  if (shading != ChordShading::strong) return chordColor;
  const QColor fill = withAlpha(chordColor, 1);
  // On a strong patch the text takes the background colour if that reaches a contrast of 4.5
  // against the fill; otherwise black or white, whichever contrasts more, with black winning a
  // tie.
  if (SectionHeadingColours::contrast(background, fill) >= 4.5) return background;
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  return SectionHeadingColours::contrast(black, fill) >= SectionHeadingColours::contrast(white, fill) ? black : white;
}

size_t qHash(const ChordPatch& p, size_t seed) {
  const auto colour = [](const std::optional<QColor>& c) { return c ? c->rgba64() : QRgba64::fromRgba64(0); };
  // An absent colour hashes as zero, so the has_value flags are mixed in to tell it from a colour
  // that is present but fully transparent.
  return qHashMulti(seed, quint64(colour(p.fill)), quint64(colour(p.border)), p.fill.has_value(), p.border.has_value(),
                    p.borderWidth, p.radius, p.horizontalPadding, p.maxHeight.value_or(-1));
}

std::vector<TextRange> nonSpaceRanges(const QString& text) {
  std::vector<TextRange> ranges;
  int open = -1;
  // The loop runs one step past the text and treats the end as a space, which closes a last open
  // range. "Am  G7" gives 0 to 2 and 4 to 6, ends exclusive.
  for (int i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || text[i] == u' ';
    if (!space && open < 0) open = i;
    if (space && open >= 0) {
      ranges.push_back({open, i});
      open = -1;
    }
  }
  return ranges;
}

// ---------------------------------------------------------------- ChartShapingCache

ChartShapingCache::Font& ChartShapingCache::fontIn(std::vector<Font>& fonts, const ChartTextStyle& style) {
  // Colour is left out because the pen supplies it at paint time. The line-height factor stays in,
  // since the line positions stored in a shaping depend on it.
  ChartTextStyle key = style;
  key.color = QColor();
  auto found = std::find_if(fonts.begin(), fonts.end(), [&](const Font& f) { return f.style == key; });
  if (found == fonts.end()) found = fonts.insert(fonts.end(), Font{std::move(key), {}});
  return *found;
}

ChartShapingCache::Shaped ChartShapingCache::find(const QString& text, const ChartTextStyle& style) {
  Font& current = fontIn(current_, style);
  if (const auto kept = current.texts.constFind(text); kept != current.texts.cend()) return kept.value();
  // Carried over from the build before when this one asks for it too.
  Shaped carried = fontIn(previous_, style).texts.take(text);
  // The entry was taken out of the previous build's map, so it must go into the current one or the
  // next build could not find it. A null result tells the caller to shape the text and hand it to
  // keep().
  if (carried) current.texts.insert(text, carried);
  return carried;
}

void ChartShapingCache::keep(const QString& text, const ChartTextStyle& style, Shaped shaped) {
  fontIn(current_, style).texts.insert(text, std::move(shaped));
}

void ChartShapingCache::beginBuild() {
  previous_ = std::move(current_);
  current_.clear();
}

// Shapings that the new build did not ask for leave the cache here; texts still holding one share
// its ownership and keep it alive.
void ChartShapingCache::endBuild() { previous_.clear(); }

// ---------------------------------------------------------------- ChordPatchText

ChordPatchText::ChordPatchText(QString text, ChartTextStyle style, QList<QTextLayout::FormatRange> formats,
                               std::vector<TextRange> chords, std::optional<ChordPatch> patch,
                               ChartShapingCache* shapings)
    : text_(std::move(text)),
      style_(std::move(style)),
      formats_(std::move(formats)),
      chords_(std::move(chords)),
      patch_(std::move(patch)) {
  // The cache key holds only text and style, so a text with formats must bypass the cache or it
  // would share a shaping with its unformatted twin.
  if (!formats_.isEmpty()) shapings = nullptr;
  std::shared_ptr<const Shaped> one = shapings ? shapings->find(text_, style_) : nullptr;
  if (!one) {
    QSizeF size;
    auto layout = makeLayout(kUnbounded, size);
    one = std::make_shared<const Shaped>(Shaped{kUnbounded, std::move(layout), size});
    if (shapings) shapings->keep(text_, style_, one);
  }
  naturalWidth_ = one->size.width();
  shaped_.push_back(std::move(one));
  // Resets the count that makeLayout raised, so it covers only shapings made after construction.
  shapings_ = 0;
}

ChordPatchText::~ChordPatchText() = default;

std::unique_ptr<QTextLayout> ChordPatchText::makeLayout(qreal width, QSizeF& size) const {
  ++shapings_;
  auto layout = std::make_unique<QTextLayout>(text_, style_.font());
  QTextOption option;
  option.setWrapMode(std::isfinite(width) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->setFormats(formats_);
  // Keeps the shaping after endLayout, so that drawing, or breaking the lines again at another
  // width, need not shape the text anew.
  layout->setCacheEnabled(true);
  size = breakLines(*layout, width);
  return layout;
}

// Can run repeatedly on one layout, each run replacing the lines of the last. An infinite width
// puts the text on very wide lines and reports its natural width.
QSizeF ChordPatchText::breakLines(QTextLayout& layout, qreal width) const {
  const std::optional<qreal> box =
      style_.lineHeightFactor ? std::optional<qreal>(style_.size * *style_.lineHeightFactor) : std::nullopt;
  const qreal baseline = baselineInLineBox(style_);
  qreal y = 0;
  qreal widest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::isfinite(width) ? width : 1e7);
    if (box) {
      // Subtracting the line's own ascent puts each baseline at the same depth in its box, even
      // where a fallback font makes a line taller. With boxes of 24, baseline 18 and ascent 15,
      // the lines start at 3 and 27.
      line.setPosition(QPointF(0, y + baseline - line.ascent()));
      y += *box;
    } else {
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  // Empty text still takes the height of one line, so its row does not collapse.
  if (text_.isEmpty()) y = box ? *box : naturalLineHeight(style_);
  return {std::isfinite(width) ? std::min(widest, width) : widest, y};
}

std::shared_ptr<const ChordPatchText::Shaped> ChordPatchText::shapedFor(qreal width) const {
  // Fitting on one line needs no line breaking.
  if (!(width < naturalWidth_)) return shaped_.front();
  for (size_t i = 1; i < shaped_.size(); ++i) {
    if (shaped_[i]->width == width) return shaped_[i];
  }
  // Index 0 is the unwrapped shaping that the shortcut above relies on, so the oldest wrapped one
  // after it goes instead. If that one is current, current_ still owns it.
  if (shaped_.size() > kShapedWidthsKept) shaped_.erase(shaped_.begin() + 1);
  QSizeF size;
  auto layout = makeLayout(std::max(width, qreal(0)), size);
  shaped_.push_back(std::make_shared<const Shaped>(Shaped{width, std::move(layout), size}));
  return shaped_.back();
}

QSizeF ChordPatchText::drySize(const ChartHeaderConstraints& c) const {
  const qreal width = c.maxWidth;
  if (!(width < naturalWidth_)) return c.constrain(shaped_.front()->size);
  // A width already laid out for painting, or tried recently, is answered from its stored size
  // without breaking lines again.
  for (const auto& shaped : shaped_) {
    if (shaped->width == width) return c.constrain(shaped->size);
  }
  for (const auto& [measuredWidth, size] : drySizes_) {
    if (measuredWidth == width) return c.constrain(size);
  }
  // Trying many column widths only breaks the lines again over the kept
  // shaping; a layout for painting is made only at the width chosen.
  if (!measuring_) {
    QSizeF unused;
    // This size is ignored because the call below breaks the lines again for the width asked. The
    // scratch layout holds the lines of whichever width was tried last, so it is not used for
    // painting.
    measuring_ = makeLayout(width, unused);
  }
  const QSizeF size = breakLines(*measuring_, std::max(width, qreal(0)));
  if (drySizes_.size() >= kDryWidthsKept) drySizes_.erase(drySizes_.begin());
  drySizes_.emplace_back(width, size);
  return c.constrain(size);
}

QSizeF ChordPatchText::layout(const ChartHeaderConstraints& c) {
  current_ = shapedFor(c.maxWidth);
  // The rectangles follow the line breaks of the chosen shaping, so they cannot outlive a change
  // of layout.
  rects_.reset();
  setSize(c.constrain(current_->size));
  return size();
}

// Chord ranges affect only the patches, not the text's size, so a change needs a repaint but no
// new layout.
void ChordPatchText::setChords(std::vector<TextRange> chords) {
  if (chords == chords_) return;
  chords_ = std::move(chords);
  rects_.reset();
  markNeedsPaint();
}

void ChordPatchText::setPatch(std::optional<ChordPatch> patch) {
  if (patch == patch_) return;
  patch_ = std::move(patch);
  rects_.reset();
  markNeedsPaint();
}

const std::vector<QRectF>& ChordPatchText::patchRects() const {
  if (rects_) return *rects_;
  // Stored even when it stays empty, so a text without a patch is not worked out again at each
  // paint.
  rects_.emplace();
  if (!patch_ || !current_) return *rects_;
  const QTextLayout& layout = *current_->layout;
  // The first format that covers the position and names font families decides the font; elsewhere
  // the layout's own font applies.
  const auto fontAt = [&](int position) {
    for (const QTextLayout::FormatRange& f : formats_) {
      if (position >= f.start && position < f.start + f.length && f.format.hasProperty(QTextFormat::FontFamilies)) {
        return f.format.font();
      }
    }
    return layout.font();
  };
  const auto shape = [&](QRectF r) {
    r.adjust(-patch_->horizontalPadding, 0, patch_->horizontalPadding, 0);
    if (patch_->maxHeight && r.height() > *patch_->maxHeight) {
      const QPointF centre = r.center();
      // Too tall a patch is trimmed equally above and below its centre: a height of 30 starting at
      // 0 with a limit of 26 becomes 2 to 28.
      r = QRectF(r.left(), centre.y() - *patch_->maxHeight / 2, r.width(), *patch_->maxHeight);
    }
    rects_->push_back(r);
  };
  for (const TextRange& range : chords_) {
    if (range.start < 0 || range.end < 0 || range.start == range.end) continue;
    std::optional<QRectF> running;
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      // Cuts the chord's range to the part on this line; a line that holds none of it is skipped.
      const int s = std::max(range.start, line.textStart());
      const int e = std::min(range.end, line.textStart() + line.textLength());
      if (s >= e) continue;
      const QFontMetricsF metrics(fontAt(s));
      const qreal x1 = line.cursorToX(s);
      const qreal x2 = line.cursorToX(e);
      // Measured from the baseline with the chord's own font, so taller text on the same line does
      // not stretch the patch.
      const qreal top = line.y() + line.ascent() - metrics.ascent();
      const QRectF box(QPointF(std::min(x1, x2), top),
                       QPointF(std::max(x1, x2), top + metrics.ascent() + metrics.descent()));
      // Pieces whose tops lie within half a pixel merge into one patch; a chord wrapped onto
      // another line gets a separate patch there.
      if (running && std::abs(box.top() - running->top()) < 0.5) {
        *running = running->united(box);
      } else {
        if (running) shape(*running);
        running = box;
      }
    }
    if (running) shape(*running);
  }
  return *rects_;
}

void ChordPatchText::paint(QPainter& painter) const {
  if (!current_) return;
  const std::vector<QRectF>& rects = patchRects();
  if (!rects.empty()) {
    painter.save();
    for (const QRectF& r : rects) {
      // The patch is set whenever there are rectangles, because patchRects() yields none without
      // it and setPatch() discards the old ones.
      if (patch_->fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*patch_->fill);
        painter.drawRoundedRect(r, patch_->radius, patch_->radius);
      }
      if (patch_->border) {
        painter.setPen(QPen(*patch_->border, patch_->borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The one-pixel pen is centred on its path, so moving the path in by half a pixel keeps
        // the stroke within the patch.
        painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), patch_->radius, patch_->radius);
      }
    }
    painter.restore();
  }
  painter.save();
  // The text is drawn after the patches so that it lies on top, and the pen colours whatever the
  // formats leave uncoloured.
  painter.setPen(style_.color);
  current_->layout->draw(&painter, QPointF());
  painter.restore();
}

QList<ChartAccessibleElement> ChordPatchText::accessibleElements() const {
  return {{QStringLiteral("text"), text_, QRectF(QPointF(), size())}};
}

}  // namespace qv
