/*
 * Paints single lines of text cut with an ellipsis, and keeps the costly layouts and size hints in
 * caches. A LibraryTextLine takes its hints from a table shared by all such lines and paints
 * through paintLibraryTextLine. A LibraryRunsLine sends both measuring and painting through
 * layoutLibraryRunsLine, so the place found for its inline view and the gap left between the
 * painted runs follow the same arithmetic. Theme colours are looked up at each paint and are not
 * stored in the widgets.
 */
#include "ui/library/library_text_line.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/static_text_cache.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMargins>
#include <QPainter>
#include <QStaticText>

namespace qv {

QFont libraryLineFont(const QFont& base, qreal size, int weight) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  return style.font(base);
}

void paintLibraryTextLine(QPainter& painter, const QRect& box, const QString& text, const QFont& font,
                          const QColor& color) {
  painter.save();
  painter.setClipRect(box);
  painter.setPen(color);
  painter.setFont(font);
  // Laid out once per text and font, and cut only when it is too wide: a
  // list paints every line of its rows again at each scroll frame.
  QStaticText line = staticTextFor(text, font);
  // The cut text is looked up under its own string, so the full and the shortened layout are
  // separate cache requests.
  if (line.size().width() > box.width())
    line = staticTextFor(QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()), font);
  // Centred by the font's height, not by the glyphs shown, so equal boxes with the same font share
  // a baseline. A box of height 20 and a font of height 16 leave 2 above; a box lower than the
  // font gives a negative offset, and the clip trims both sides.
  const qreal top = box.top() + (box.height() - QFontMetricsF(font).height()) / 2;
  painter.drawStaticText(QPointF(box.left(), top), line);
  painter.restore();
}

namespace {

constexpr qsizetype kLineHintsCacheLimit = 2048;

struct LineHintsKey {
  QString text;
  QFont font;
  QMargins margins;
  bool operator==(const LineHintsKey&) const = default;
};

// Has to cover no field that operator== leaves out: equal keys must give equal hashes, or lookups
// miss.
size_t qHash(const LineHintsKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.font, key.margins.left(), key.margins.top(), key.margins.right(),
                    key.margins.bottom());
}

struct LineHints {
  QSize size;
  QSize minimum;
};

// Every view a list builds measures its lines when it is first shown, and
// QLabel lays each text out three times for its hints: a list built again
// (a keystroke, a scroll back) shows the same texts.
QHash<LineHintsKey, LineHints>& lineHints() {
  static QHash<LineHintsKey, LineHints> hints;
  return hints;
}

// The reference points into the table and holds only until the next insert or clear, so both
// callers copy their QSize out at once.
const LineHints& hintsOf(const LibraryTextLine& line) {
  LineHintsKey key{line.text(), line.font(), line.contentsMargins()};
  QHash<LineHintsKey, LineHints>& hints = lineHints();
  if (auto found = hints.constFind(key); found != hints.constEnd()) return *found;
  // The whole table is dropped at the limit, before the insert, so the new entry survives and the
  // returned reference stays good.
  if (hints.size() >= kLineHintsCacheLimit) hints.clear();
  // The calls name QLabel on purpose: the overrides of this class come back to hintsOf and would
  // recurse without end.
  return *hints.insert(std::move(key), LineHints{line.QLabel::sizeHint(), line.QLabel::minimumSizeHint()});
}

}  // namespace

QSize LibraryTextLine::sizeHint() const { return hintsOf(*this).size; }

QSize LibraryTextLine::minimumSizeHint() const { return hintsOf(*this).minimum; }

LibraryTextLine::LibraryTextLine(const QString& text, qreal size, int weight, bool muted, QWidget* parent)
    : QLabel(parent), muted_(muted) {
  // QLabel otherwise guesses rich text from tag-like characters, and the hints would then measure
  // the formatted text.
  setTextFormat(Qt::PlainText);
  setText(text);
  setFont(libraryLineFont(font(), size, weight));
  // Ignored lets a layout make the line narrower than its text, which painting then cuts; the
  // height stays that of the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void LibraryTextLine::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  paintLibraryTextLine(painter, rect(), text(), font(),
                       muted_ ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface);
}

LibraryRunsLine::LibraryRunsLine(std::vector<StyledRun> runs, qreal size, bool muted, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), muted_(muted) {
  for (StyledRun& run : runs_) run.style.size = size;
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Covers child widgets too, so an inline view gets no mouse events either.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString LibraryRunsLine::text() const {
  QString joined;
  for (const StyledRun& run : runs_) joined += run.text;
  return joined;
}

// Needs a non-null view. The fields are set and the view is sized before layoutRuns, which reads
// them; setVisible comes after setParent because a change of parent hides a widget.
void LibraryRunsLine::setInlineView(int runs, QWidget* view, qreal padding) {
  inline_ = view;
  inlineAfter_ = runs;
  inlinePadding_ = padding;
  view->setParent(this);
  view->adjustSize();
  const qreal at = layoutRuns(nullptr);
  view->setVisible(at >= 0);
  if (at >= 0) view->move(static_cast<int>(at), (height() - view->height()) / 2);
}

void LibraryRunsLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width decides whether the view still fits and the height centres it, so a resize can hide
  // it or bring it back.
  if (inline_) setInlineView(inlineAfter_, inline_, inlinePadding_);
}

void LibraryRunsLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  layoutRuns(&painter);
}

qreal LibraryRunsLine::layoutRuns(QPainter* painter) const {
  auto* self = const_cast<LibraryRunsLine*>(this);
  const AppTheme& theme = themeForPainting(self);
  std::optional<InlineRunsSlot> slot;
  if (inline_) slot = InlineRunsSlot{inlineAfter_, inlinePadding_, static_cast<qreal>(inline_->width())};
  return layoutLibraryRunsLine(painter, size(), runs_, font(), textScaleOf(self),
                               muted_ ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface, slot);
}

// Walks the runs from left to right with x as the next free position. With width 100, runs 40 and
// 80 wide and a slot after 1 run with padding 4 and width 16, the view goes to 44, x moves to 60,
// and the second run is cut to the 40 that remain.
qreal layoutLibraryRunsLine(QPainter* painter, QSize size, const std::vector<StyledRun>& runs, const QFont& base,
                            const TextScaler& scaler, const QColor& lineColor, std::optional<InlineRunsSlot> slot) {
  // One baseline for every run, centred on the first run's font.
  const QFontMetricsF first(runs.empty() ? base : scaler.scaled(runs.front().style.font(base)));
  const qreal baseline = (size.height() - first.height()) / 2 + first.ascent();
  const qreal width = size.width();
  qreal x = 0;
  qreal inlineAt = -1;
  for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
    if (slot && i == slot->after) {
      // A view that does not fit ends the line: the runs after it are not drawn, and -1 is
      // returned.
      if (x + slot->padding + slot->width > width) return inlineAt;
      inlineAt = x + slot->padding;
      x = inlineAt + slot->width;
    }
    const StyledRun& run = runs[static_cast<size_t>(i)];
    // Skipped only after the slot check, so an empty run still counts towards the slot's position.
    if (run.text.isEmpty()) continue;
    const QFont runFont = scaler.scaled(run.style.font(base));
    const QFontMetricsF metrics(runFont);
    const qreal room = width - x;
    if (room <= 0) return inlineAt;
    const qreal advance = metrics.horizontalAdvance(run.text);
    if (painter) {
      const QString shown = advance > room ? metrics.elidedText(run.text, Qt::ElideRight, room) : run.text;
      painter->setFont(runFont);
      painter->setPen(run.style.color.isValid() ? run.style.color : lineColor);
      // Laid out once per text and font, as the plain lines are.
      painter->drawStaticText(QPointF(x, baseline - metrics.ascent()), staticTextFor(shown, runFont));
      if (run.struckOut) {
        const qreal y = baseline - metrics.strikeOutPos();
        // Measured on the shown text, so the stroke ends with the ellipsis of a cut run.
        painter->drawLine(QPointF(x, y), QPointF(x + metrics.horizontalAdvance(shown), y));
      }
    }
    if (advance > room) return inlineAt;
    x += advance;
  }
  // The loop never reaches a slot that stands after the last run, so it is placed here; with no
  // runs and a slot at 0 the view lands at the padding.
  if (slot && slot->after >= static_cast<int>(runs.size()) && x + slot->padding + slot->width <= width)
    inlineAt = x + slot->padding;
  return inlineAt;
}

}  // namespace qv
