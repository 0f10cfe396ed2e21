/*
 * Measures and paints a single line of runs that differ in colour and weight. Fonts and the
 * natural width are built on first use and kept: the sized font feeds the run fonts, and these
 * feed the width. A change of runs, italics, font or scope goes through runsChanged, which drops
 * all three, while alignment and shadow only repaint.
 */
#include "screens/stage/stage_text_line.h"

#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv::detail {

StageTextLine::StageTextLine(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
  // The width comes from the layout, not from the text, so a long title can be squeezed and cut;
  // the height stays at the size hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StageTextLine::setRuns(std::vector<StageTextRun> runs) {
  if (runs == runs_) return;
  runs_ = std::move(runs);
  // Must follow the assignment, because text() reads runs_.
  setAccessibleName(text());
  runsChanged();
}

void StageTextLine::runsChanged() {
  // The caches build on one another, so they go together; a stale font would otherwise give a
  // wrong width. The layout then asks for the size hint again.
  natural_.reset();
  sized_.reset();
  runFonts_.clear();
  updateGeometry();
  update();
}

bool StageTextLine::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type()) runsChanged();
  return QWidget::event(event);
}

void StageTextLine::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) runsChanged();
  QWidget::changeEvent(event);
}

QString StageTextLine::text() const {
  QString all;
  for (const StageTextRun& run : runs_) all += run.text;
  return all;
}

void StageTextLine::setItalic(bool italic) {
  if (italic_ == italic) return;
  italic_ = italic;
  runsChanged();
}

void StageTextLine::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void StageTextLine::setShadow(std::optional<QColor> shadow) {
  shadow_ = std::move(shadow);
  update();
}

const QFont& StageTextLine::sizedFont() const {
  if (!sized_) {
    QFont font = this->font();
    font.setPixelSize(static_cast<int>(std::lround(size_)));
    sized_ = textScaleOf(const_cast<StageTextLine*>(this)).scaled(font);
  }
  return *sized_;
}

const QFont& StageTextLine::fontAt(size_t index) const {
  // Kept until the runs, the font or the scopes change: a font made once
  // finds its font engine once.
  if (runFonts_.size() != runs_.size()) {
    runFonts_.clear();
    for (const StageTextRun& run : runs_) {
      QFont font = sizedFont();
      font.setWeight(static_cast<QFont::Weight>(run.weight));
      font.setItalic(italic_);
      runFonts_.push_back(font);
    }
  }
  return runFonts_[index];
}

qreal StageTextLine::naturalWidth() const {
  if (!natural_) {
    qreal width = 0;
    for (size_t i = 0; i < runs_.size(); ++i) width += QFontMetricsF(fontAt(i)).horizontalAdvance(runs_[i].text);
    natural_ = width;
  }
  return *natural_;
}

QSize StageTextLine::sizeHint() const {
  const QFont& font = sizedFont();
  const QMargins m = contentsMargins();
  // Rounded up with one pixel to spare, so a fraction lost to whole pixels does not cut the text:
  // 80.3 gives 82 before margins.
  return {static_cast<int>(std::ceil(naturalWidth())) + 1 + m.left() + m.right(),
          static_cast<int>(std::ceil(QFontMetricsF(font).height())) + m.top() + m.bottom()};
}

QSize StageTextLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void StageTextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect box = contentsRect();
  p.translate(box.topLeft());
  const qreal natural = naturalWidth();
  const qreal available = box.width();
  qreal x = 0;
  if (natural < available) {
    // Spare room moves the start: text 60 wide in 100 starts at 40 when right-aligned and at 20
    // when centred. Text that does not fit starts at 0.
    if (alignment_ & Qt::AlignRight) x = available - natural;
    if (alignment_ & Qt::AlignHCenter) x = (available - natural) / 2;
  }
  for (size_t i = 0; i < runs_.size(); ++i) {
    const StageTextRun& run = runs_[i];
    const QFont& font = fontAt(i);
    const QFontMetricsF metrics(font);
    const qreal left = available - x;
    if (left <= 0) break;
    const qreal runWidth = metrics.horizontalAdvance(run.text);
    // Each run is cut against what the earlier ones left. With 100 available and runs of 80 and
    // 40, the second is elided to fit 20, and the loop then ends so nothing follows the ellipsis.
    const QString shown = runWidth > left ? metrics.elidedText(run.text, Qt::ElideRight, left) : run.text;
    const qreal baseline = (box.height() - metrics.height()) / 2 + metrics.ascent();
    p.setFont(font);
    if (shadow_) {
      p.setPen(*shadow_);
      p.drawText(QPointF(x + 0.5, baseline + 1), shown);
    }
    p.setPen(run.color);
    p.drawText(QPointF(x, baseline), shown);
    x += metrics.horizontalAdvance(shown);
    if (runWidth > left) break;
  }
}

}  // namespace qv::detail
