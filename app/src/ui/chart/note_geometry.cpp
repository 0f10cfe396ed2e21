/*
 * Places note cards around a pin and estimates how tall they will be, from plain numbers and text,
 * with no state kept between calls. An overlay's side is chosen by running the tuck arithmetic to
 * the right of the pin, then to the left, and falling back to below; withViewport can then turn a
 * below result to above once screen positions are known. The height estimates rest on one text
 * layout routine, so wrapping, overflow and card heights agree with each other.
 */
#include "ui/chart/note_geometry.h"

#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kFitTolerance = 0.5;
constexpr qreal kTailInset = 8;
constexpr qreal kTailReach = 16;

}  // namespace

// Both right edges are first cut to the column. With a column of 400, text covered to 150, a gap
// of 4, no trailing and a floor of 160, 246 is free, so the card starts at 154 and its width is
// capped at kNoteCardMaxWidth.
NoteTuckPlacement computeNoteTuck(qreal columnWidth, qreal anchorRight, qreal coveredRight, NoteTuckOptions options) {
  anchorRight = std::min(anchorRight, columnWidth);
  coveredRight = std::min(coveredRight, columnWidth);
  const qreal free = columnWidth - coveredRight - options.gap - options.trailing;
  if (free >= options.minWidthFloor) return {false, coveredRight + options.gap, std::min(free, kNoteCardMaxWidth)};
  // The outer max wins in a column narrower than the pin, so left becomes 0 rather than negative.
  const qreal left = std::max(std::min(anchorRight + options.gap, columnWidth - kNotePinSize), qreal(0));
  return {true, left, 0};
}

NotePinOverlayPlacement computeNotePinOverlay(qreal columnWidth, qreal pinLeft, qreal coveredRight, qreal rowHeight,
                                              qreal cardHeight, bool rowGeometryKnown) {
  const qreal pinRight = std::min(pinLeft + kNotePinSize, columnWidth);
  // Without row geometry there is no height to drop the card by, so only the sides are compared; a
  // tie goes right.
  if (!rowGeometryKnown) {
    const qreal right = std::max(columnWidth - pinRight - kNoteOverlayPinGap, qreal(0));
    const qreal left = std::max(pinLeft - kNoteOverlayPinGap, qreal(0));
    if (right >= kNoteCardMinWidth || right >= left) {
      return {NotePinOverlayDirection::right, std::min(right, kNoteCardMaxWidth), 0, 0, 0};
    }
    return {NotePinOverlayDirection::left, std::min(left, kNoteCardMaxWidth), 0, 0, 0};
  }
  const qreal contentRight = std::max(pinRight, coveredRight);
  const NoteTuckPlacement right = computeNoteTuck(columnWidth, pinRight, contentRight,
                                                  {kNoteOverlayPinGap, kNoteCardMinWidth, NoteTuckOptions().trailing});
  // Room on the right is not enough: row content reaching past the pin also rules this side out.
  if (!right.collapsed && coveredRight <= pinRight) return {NotePinOverlayDirection::right, right.width, 0, 0, 0};
  // The pin's left edge acts as the column's width here, and the gap is reserved on both sides of
  // the card.
  const NoteTuckPlacement left =
      computeNoteTuck(pinLeft, coveredRight, coveredRight, {kNoteOverlayPinGap, kNoteCardMinWidth, kNoteOverlayPinGap});
  if (!left.collapsed) return {NotePinOverlayDirection::left, left.width, 0, 0, 0};
  const qreal width = std::clamp(columnWidth - 8, qreal(0), kNoteCardMaxWidth);
  // For a column of 400 and a pin at 300, a width of 220 gives a left of 104, so dx is -196,
  // relative to the pin.
  const qreal cardLeft = std::min(std::max(pinLeft + 24 - width, qreal(0)), columnWidth - width);
  return {NotePinOverlayDirection::below, width, cardLeft - pinLeft, rowHeight, cardHeight};
}

NotePinOverlayPlacement NotePinOverlayPlacement::withViewport(bool isGroup, qreal screenBottom, qreal rowHeight_,
                                                              qreal anchorTop, qreal viewportBottom,
                                                              qreal viewportTop) const {
  if (direction != NotePinOverlayDirection::below && direction != NotePinOverlayDirection::above) return *this;
  const qreal visibleBottom =
      std::isfinite(viewportBottom) && viewportBottom < screenBottom ? viewportBottom : screenBottom;
  const qreal roomBelow = visibleBottom - anchorTop - rowHeight_;
  const qreal roomAbove = anchorTop - viewportTop;
  // A single note goes above whenever it does not fit below, even if above is tighter; a group
  // stays below unless above has more room.
  const bool below = cardHeight + kNoteOverlayRowGap <= roomBelow || (isGroup && roomBelow >= roomAbove);
  return {below ? NotePinOverlayDirection::below : NotePinOverlayDirection::above, width, dx, rowHeight_, cardHeight};
}

qreal layoutNoteText(QTextLayout& layout, const QString& text, const TextStyle& style, TextScaler scaler, qreal width) {
  // Empty text returns before the layout is touched, so a reused layout keeps its earlier lines.
  if (text.isEmpty()) return 0;
  // A text layout breaks lines only at line separators.
  QString lines = text;
  lines.replace(u'\n', QChar::LineSeparator);
  layout.setText(lines);
  layout.setFont(scaler.scaled(style.font()));
  QTextOption option(Qt::AlignLeft);
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(std::isfinite(width) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  const qreal lineHeight = style.lineHeight * scaler.factor;
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    if (std::isfinite(width)) line.setLineWidth(std::max(width, qreal(0)));
    // A style without a line height falls back to each line's natural height.
    const qreal step = lineHeight > 0 ? lineHeight : line.height();
    // The glyphs sit in the middle of a taller line, as a line height does.
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout.endLayout();
  return y;
}

qreal noteHeaderLabelSize(qreal fontSize) { return std::clamp(fontSize * 0.85, qreal(10), qreal(18)); }

// The cap stays at 92 until the font size passes 18.4; at 20 it is 100.
qreal noteBodyMaxHeight(qreal fontSize) { return std::max(qreal(92), 5 * fontSize); }

qreal noteBodyWrappedHeight(const QString& body, const TextStyle& style, TextScaler scaler, qreal cardWidth) {
  QTextLayout layout;
  return layoutNoteText(layout, body, style, scaler, std::max(cardWidth - 2 * kNoteCardPadX, qreal(0)));
}

bool noteBodyOverflows(const QString& body, const TextStyle& style, TextScaler scaler, qreal fontSize,
                       qreal cardWidth) {
  // The tolerance absorbs rounding: at size 12, a height of 92.4 still fits and 92.6 overflows.
  return noteBodyWrappedHeight(body, style, scaler, cardWidth) > noteBodyMaxHeight(fontSize) + kFitTolerance;
}

qreal estimateNoteHeaderHeight(const TextStyle& headerStyle, TextScaler scaler, qreal fontSize) {
  QTextLayout layout;
  const qreal ag =
      layoutNoteText(layout, QStringLiteral("Ag"), headerStyle, scaler, std::numeric_limits<qreal>::infinity());
  return std::max(noteHeaderLabelSize(fontSize) + 1, ag);
}

qreal estimateNoteCardHeight(const QString& body, const TextStyle& bodyStyle, const TextStyle& headerStyle,
                             bool isBandNote, TextScaler scaler, qreal fontSize, qreal cardWidth) {
  const qreal header = isBandNote ? estimateNoteHeaderHeight(headerStyle, scaler, fontSize) + kNoteHeaderGap : 0;
  const qreal bodyHeight =
      std::min(noteBodyWrappedHeight(body, bodyStyle, scaler, cardWidth), noteBodyMaxHeight(fontSize));
  // The gap below the card is included, so estimates can simply be added up for a column, the last
  // card's gap counted too.
  return header + 2 * kNoteCardPadY + bodyHeight + kNoteCardGap;
}

qreal estimateNoteApparatusHeight(const TextStyle& bodyStyle, const TextStyle& headerStyle,
                                  const std::vector<NoteEntry>& entries, TextScaler scaler, qreal fontSize,
                                  qreal cardWidth) {
  qreal sum = 0;
  for (const NoteEntry& e : entries) {
    sum += estimateNoteCardHeight(e.body, bodyStyle, headerStyle, e.isBandNote, scaler, fontSize, cardWidth);
  }
  return sum;
}

qreal noteCardClearanceTop(const std::vector<NoteFootprint>& placed, qreal left, qreal right, qreal rowTop) {
  qreal top = 0;
  for (const NoteFootprint& f : placed) {
    // Cards that merely touch side by side do not collide. A card ending at 130 over a row top of
    // 100 pushes down by 30 plus the gap; one ending well above the row gives a negative value,
    // which the starting 0 discards.
    if (left < f.right && right > f.left) top = std::max(top, f.bottom - rowTop + kNoteCardGap);
  }
  return top;
}

int extendCoveredRowWindow(int rowCount, const std::function<qreal(int)>& heightAt, int start, qreal height) {
  // The start row and up to two after it are taken whatever their height. With rows of 20 and a
  // height of 90, the sum is 60 there, and the loop below goes on to start + 4.
  const int windowEnd = std::min(start + 2, rowCount - 1);
  qreal sum = 0;
  int last = start;
  for (int i = start; i <= windowEnd; ++i) {
    sum += heightAt(i);
    last = i;
  }
  while (sum < height && last + 1 < rowCount) {
    ++last;
    sum += heightAt(last);
  }
  return last;
}

qreal computeNoteTailCenterX(qreal cardWidth, qreal tailOffset) {
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
  // requires; a card 10 wide yields 8. At width 220, an offset of 210 is held to 212.
  return std::clamp(tailOffset + kTailReach, kTailInset, std::max(kTailInset, cardWidth - kTailInset));
}

}  // namespace qv
