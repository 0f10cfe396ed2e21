/*
 * Lays a draggable handle, a dimming layer, a column of label marks and a label bubble over a
 * scrollable child. Scroll bar signals, pointer events and drags change a few state flags, and
 * refresh() turns those flags into visibility, opacity and positions. A drag runs from the handle
 * through press(), dragStart() and dragUpdate() to the scroll bar, whose valueChanged signal
 * returns through onScrolled(). FastScrollGeometry does the arithmetic between scroll offsets and
 * item indexes, and FastScrollHeldScope passes the held state to the widgets below the area.
 */
#include "ui/widgets/fast_scroll_area.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr qreal kHandleWidth = 44;
constexpr qreal kHandleHeight = 88;
constexpr qreal kHoverZone = 44;
// Distance of the marks' right edge from the area's right edge, which leaves 6 between them and
// the 44-wide handle.
constexpr qreal kMarksRight = 50;
constexpr qreal kBubbleSide = 112;
constexpr qreal kBubbleAbove = 12;
constexpr qreal kChipHeight = 20;
constexpr qreal kMarkSpacing = 24;
constexpr auto kFadeDelay = std::chrono::milliseconds(1500);
constexpr int kOpacityMs = 200;
constexpr int kDecorationMs = 120;

// Multiplies the alpha the colour already has: 0.5 times 0.45 gives 0.225.
QColor timesAlpha(QColor color, qreal alpha) {
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

QColor mix(const QColor& from, const QColor& to, qreal t) {
  auto channel = [t](qreal a, qreal b) { return a + (b - a) * t; };
  return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                          channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

QFont fontOf(const QFont& base, int pixelSize, int weight) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

// Draws `text` (lines split at "\n") centred in `box` as plain text, each
// line `lineHeight` × the font size high, scaled down as a whole when it
// does not fit.
void drawFittedText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, qreal lineHeight) {
  const QStringList lines = text.split(u'\n');
  const QFontMetricsF metrics(font);
  const qreal lineBox = font.pixelSize() * lineHeight;
  qreal width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const qreal height = lineBox * lines.size();
  // Empty text has no width; returning here also keeps the divisions below away from zero.
  if (width <= 0 || box.width() <= 0 || box.height() <= 0) return;
  // The cap of 1.0 means text is shrunk but never enlarged: text 184 wide in a box 92 wide is
  // drawn at half size.
  const qreal scale = std::min({1.0, box.width() / width, box.height() / height});
  painter.save();
  // With the origin at the box's centre, scaling keeps the text centred, and the line boxes below
  // are laid out around zero.
  painter.translate(box.center());
  painter.scale(scale, scale);
  painter.setFont(font);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QRectF lineRect(-width / 2, -height / 2 + i * lineBox, width, lineBox);
    painter.drawText(lineRect, Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
  }
  painter.restore();
}

class DimLayer final : public QWidget {
 public:
  explicit DimLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fast-scroll-dim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), timesAlpha(themeForPainting(this).scheme.surface, 0.45));
  }
};

class MarkChip final : public QWidget {
 public:
  MarkChip(QWidget* parent, int position, QString label) : QWidget(parent), label_(std::move(label)) {
    // placeOverlays() reads the number at the end of this name to find the chip's entry in marks_.
    setObjectName(QStringLiteral("fast-scroll-mark-%1").arg(position));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  const QString& label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(scheme.surfaceContainerHighest);
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(scheme.onSurface);
    drawFittedText(painter, QRectF(rect()).adjusted(3, 0, -3, 0), label_, fontOf(font(), 12, 600), 1.2);
  }

 private:
  QString label_;
};

}  // namespace

// The draggable handle. It reports presses and drags to its area, and
// ignores the pointer while it is not shown.
class FastScrollHandle final : public QWidget {
 public:
  explicit FastScrollHandle(FastScrollArea* area)
      : QWidget(area), area_(area), opacity_(new QVariantAnimation(this)), decoration_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("fast-scroll-handle"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    opacity_->setDuration(kOpacityMs);
    decoration_->setDuration(kDecorationMs);
    // The current value is kept apart from the animation, so painting uses it and a change of
    // target can start from it.
    connect(opacity_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacityNow_ = v.toReal();
      update();
    });
    connect(decoration_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      heldNow_ = v.toReal();
      update();
    });
  }

  // Opacity 1 when shown, else 0 (animated); held colours while dragging.
  void follow(bool shown, bool dragging) {
    // Input stops as soon as the handle is meant to hide, while the fade itself still runs for 200
    // ms.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    animateTo(opacity_, opacityNow_, shown ? 1.0 : 0.0);
    animateTo(decoration_, heldNow_, dragging ? 1.0 : 0.0);
  }
  qreal opacity() const { return opacityNow_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (opacityNow_ <= 0) return;
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacityNow_);
    const QColor background = mix(scheme.surfaceContainerHighest, scheme.primary, heldNow_);
    const QColor border = mix(scheme.outlineVariant, scheme.primary, heldNow_);
    const QColor icon = mix(scheme.onSurfaceVariant, scheme.onPrimary, heldNow_);
    painter.setPen(QPen(border, 1));
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QPixmap glyph = viewIconPixmap(ViewIcon::unfoldMore, 28, icon, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - 28) / 2.0, (height() - 28) / 2.0), glyph);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    area_->press();
    // Global coordinates are needed because the handle moves during the drag, which would shift
    // positions measured inside it.
    area_->dragStart(event->globalPosition().y());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) area_->dragUpdate(event->globalPosition().y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) area_->dragEnd();
  }

 private:
  static void animateTo(QVariantAnimation* animation, qreal now, qreal target) {
    // refresh() calls follow() on every scroll step; restarting towards an unchanged target each
    // time would keep holding the animation back.
    if (animation->endValue().isValid() && animation->endValue().toReal() == target) return;
    animation->stop();
    // Starting from the displayed value lets a half-finished fade turn round without a jump.
    animation->setStartValue(now);
    animation->setEndValue(target);
    animation->start();
  }

  FastScrollArea* area_;
  QVariantAnimation* opacity_;
  QVariantAnimation* decoration_;
  qreal opacityNow_ = 0;
  qreal heldNow_ = 0;
};

FastScrollBubble::FastScrollBubble(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fast-scroll-bubble"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FastScrollBubble::setLabel(const QString& label) {
  QString shown = label;
  // One character is shown large; a longer label breaks at its first space only, so "Mar 2024"
  // takes two lines.
  if (label.size() != 1) {
    const qsizetype space = label.indexOf(u' ');
    if (space >= 0) shown[space] = u'\n';
  }
  const int size = label.size() == 1 ? 60 : 30;
  if (shown == text_ && size == fontSize_) return;
  text_ = shown;
  fontSize_ = size;
  update();
}

void FastScrollBubble::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = themeForPainting(this).scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(scheme.primary);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  painter.setPen(scheme.onPrimary);
  drawFittedText(painter, QRectF(rect()).adjusted(10, 10, -10, -10), text_, fontOf(font(), fontSize_, 700), 1.1);
}

// The scroll range must exceed two viewports: with a viewport of 600 the range has to be above
// 1200, which means content above 1800.
bool isFastScrollLongList(const FastScrollMetrics& metrics) {
  return metrics.viewport > 0 && metrics.maximum - metrics.minimum > 2 * metrics.viewport;
}

FastScrollGeometry::FastScrollGeometry(int itemCount, int columns, qreal leading, qreal trailing,
                                       std::optional<qreal> rowExtent)
    : itemCount_(itemCount),
      columns_(std::max(1, columns)),
      leading_(leading),
      trailing_(trailing),
      rowExtent_(rowExtent) {}

// Rounds up so that a partly filled last row counts: 10 items in 3 columns give (10 + 2) / 3 = 4
// rows.
int FastScrollGeometry::rows() const { return itemCount_ <= 0 ? 0 : (itemCount_ + columns_ - 1) / columns_; }

qreal FastScrollGeometry::strideFor(const FastScrollMetrics& metrics) const {
  if (rowExtent_) return *rowExtent_;
  if (itemCount_ <= 0 || rows() == 0) return 0;
  // Without a fixed row extent the stride is an average over the content. A maximum of 1900, a
  // viewport of 500, and 100 each of leading and trailing leave 2200, so 22 rows are 100 high
  // each.
  const qreal content = std::max<qreal>(0, metrics.maximum + metrics.viewport - leading_ - trailing_);
  return content / rows();
}

int FastScrollGeometry::indexAt(const FastScrollMetrics& metrics, qreal offset) const {
  const qreal stride = strideFor(metrics);
  if (itemCount_ <= 0 || stride <= 0) return 0;
  // Offsets inside the leading space map to the first row and those past the end to the last. With
  // leading 100, stride 50 and 3 columns, offset 260 lies in row 3, whose first item is 9.
  const int row = std::clamp(static_cast<int>(std::floor((offset - leading_) / stride)), 0, rows() - 1);
  return std::min(row * columns_, itemCount_ - 1);
}

qreal FastScrollGeometry::startOffsetOf(const FastScrollMetrics& metrics, int index) const {
  // The integer division gives all items of a row the same offset: with 3 columns, items 9, 10 and
  // 11 all start at row 3.
  return leading_ + (index / columns_) * strideFor(metrics);
}

qreal FastScrollGeometry::travelFraction(const FastScrollMetrics& metrics, qreal offset) {
  const qreal range = metrics.maximum - metrics.minimum;
  if (range <= 0) return 0;
  return std::clamp((offset - metrics.minimum) / range, 0.0, 1.0);
}

int FastScrollGeometry::indexBeside(const FastScrollMetrics& metrics, qreal offset) const {
  // The point read moves down the viewport as the handle moves down the area. With a range of 1000
  // and a viewport of 500, offset 0 reads at 0, offset 500 at 750, and offset 1000 at 1500, the
  // end of the content.
  return indexAt(metrics, offset + travelFraction(metrics, offset) * metrics.viewport);
}

bool operator==(const FastScrollGeometry& a, const FastScrollGeometry& b) {
  return a.itemCount_ == b.itemCount_ && a.columns_ == b.columns_ && a.leading_ == b.leading_ &&
         a.trailing_ == b.trailing_ && a.rowExtent_ == b.rowExtent_;
}

// Covers the same fields as operator==, so equal geometries hash alike; has_value() tells a
// missing row extent from one of 0.
size_t qHash(const FastScrollGeometry& geometry, size_t seed) {
  return qHashMulti(seed, geometry.itemCount(), geometry.columns(), geometry.leading(), geometry.trailing(),
                    geometry.rowExtent().has_value(), geometry.rowExtent().value_or(0));
}

FastScrollHeldScope::FastScrollHeldScope(QWidget* host) : Scope(host) {}

void FastScrollHeldScope::setHeld(bool held) {
  // Signals only on a real change, so refresh() can pass the state on every call without waking
  // the dependents.
  if (held == held_) return;
  held_ = held;
  Q_EMIT changed();
}

bool FastScrollHeldScope::of(QWidget* view) {
  FastScrollHeldScope* scope = scopeOf<FastScrollHeldScope>(view);
  if (!scope) return false;
  // Reading the state also ties the view to the signal, so that the view learns of later changes.
  // Without a scope above it, a view counts as not held.
  dependOn(view, scope, &FastScrollHeldScope::changed);
  return scope->held();
}

FastScrollHideWhileHeld::FastScrollHideWhileHeld(QWidget* child, QWidget* parent)
    : QWidget(parent), effect_(new QGraphicsOpacityEffect(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  effect_->setOpacity(1);
  setGraphicsEffect(effect_);
  follow();
}

qreal FastScrollHideWhileHeld::childOpacity() const { return effect_->opacity(); }

bool FastScrollHideWhileHeld::event(QEvent* event) {
  // A new parent can bring another scope or none, so the state is looked up again then too.
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange) follow();
  return QWidget::event(event);
}

// Opacity 0 instead of hiding keeps the child's place in the layout.
void FastScrollHideWhileHeld::follow() { effect_->setOpacity(FastScrollHeldScope::of(this) ? 0 : 1); }

FastScrollArea::FastScrollArea(QWidget* child, QAbstractScrollArea* scrollArea,
                               std::shared_ptr<const FastScrollGeometry> geometry, QWidget* parent,
                               OneShotTimers& timers)
    : QWidget(parent),
      child_(child),
      scrollArea_(scrollArea),
      geometry_(std::move(geometry)),
      timers_(timers),
      heldScope_(new FastScrollHeldScope(this)),
      dim_(new DimLayer(this)),
      marksColumn_(new QWidget(this)),
      bubble_(new FastScrollBubble(this)),
      handle_(new FastScrollHandle(this)) {
  child_->setParent(this);
  marksColumn_->setObjectName(QStringLiteral("fast-scroll-marks"));
  marksColumn_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Each raise() puts its overlay above the former ones, so this order leaves the dimming layer
  // lowest and the handle on top.
  for (QWidget* overlay : std::initializer_list<QWidget*>{dim_, marksColumn_, bubble_, handle_}) {
    overlay->hide();
    overlay->raise();
  }
  if (scrollArea_) {
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &FastScrollArea::recomputeLong);
    connect(bar, &QScrollBar::valueChanged, this, &FastScrollArea::onScrolled);
    // Moves over the list reach its viewport, not this area.
    scrollArea_->viewport()->setMouseTracking(true);
    scrollArea_->viewport()->installEventFilter(this);
  }
  handle_->installEventFilter(this);
  recomputeLong();
}

// Drops the pending fade first, since its callback uses this object.
FastScrollArea::~FastScrollArea() { fade_.reset(); }

void FastScrollArea::setItemGeometry(std::shared_ptr<const FastScrollGeometry> geometry) {
  geometry_ = std::move(geometry);
  refresh();
}

void FastScrollArea::setLabels(std::shared_ptr<const QStringList> labels, int labelOffset) {
  labels_ = std::move(labels);
  labelOffset_ = labelOffset;
  refresh();
}

std::optional<FastScrollMetrics> FastScrollArea::metrics() const {
  if (!scrollArea_) return std::nullopt;
  const QScrollBar* bar = scrollArea_->verticalScrollBar();
  return FastScrollMetrics{static_cast<qreal>(bar->minimum()), static_cast<qreal>(bar->maximum()),
                           static_cast<qreal>(scrollArea_->viewport()->height()), static_cast<qreal>(bar->value())};
}

// Zero in an area lower than the handle; dragUpdate() checks for that before dividing by it.
qreal FastScrollArea::travel() const { return std::max<qreal>(0, height() - kHandleHeight); }

qreal FastScrollArea::handleTop() const {
  const std::optional<FastScrollMetrics> m = metrics();
  if (!m || m->maximum - m->minimum <= 0) return 0;
  // In an area 488 high the travel is 400, so a list scrolled by a quarter puts the handle at 100.
  return FastScrollGeometry::travelFraction(*m, m->pixels) * travel();
}

std::optional<QString> FastScrollArea::labelBesideHandle() const {
  const std::optional<FastScrollMetrics> m = metrics();
  if (!labels_ || !m) return std::nullopt;
  // labelOffset_ shifts item indexes into label indexes; an index outside the list yields no
  // label, and refresh() then hides the bubble.
  const int i = geometry_->indexBeside(*m, m->pixels) + labelOffset_;
  if (i < 0 || i >= labels_->size()) return std::nullopt;
  return labels_->at(i);
}

// Qt lets widgets change while a layout or paint is under way, so changes
// apply at once rather than after the frame.
void FastScrollArea::recomputeLong() {
  const std::optional<FastScrollMetrics> m = metrics();
  const bool nowLong = m && isFastScrollLongList(*m);
  if (nowLong != long_) {
    // Set before the scroll bar policy changes, as that can resize the viewport and enter this
    // method again through eventFilter().
    long_ = nowLong;
    if (!long_) {
      fade_.reset();
      visible_ = hovered_ = dragging_ = false;
      clearMarks();
    }
    if (scrollArea_) {
      // The list's own bar would sit under the handle.
      if (long_) {
        // Saved only when the list turns long, so the value kept is the list's own policy and not
        // the AlwaysOff set here.
        ownPolicy_ = scrollArea_->verticalScrollBarPolicy();
        scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      } else if (ownPolicy_) {
        scrollArea_->setVerticalScrollBarPolicy(*ownPolicy_);
        ownPolicy_.reset();
      }
    }
  }
  refresh();
}

void FastScrollArea::onScrolled() {
  // The range can have changed along with the value, so whether the list is long is settled before
  // the handle is shown.
  recomputeLong();
  if (!long_) return;
  visible_ = true;
  restartFade();
  refresh();
}

void FastScrollArea::setHovered(bool hovered) {
  if (!long_ || hovered == hovered_) return;
  hovered_ = hovered;
  // Leaving keeps the handle shown for one more fade delay; entering cancels the delay for as long
  // as the pointer stays.
  if (!hovered_) {
    visible_ = true;
    restartFade();
  } else {
    fade_.reset();
  }
  refresh();
}

void FastScrollArea::restartFade() {
  // Each call replaces the running timer, so the delay counts from the latest scroll step. No
  // timer runs during a drag or hover; dragEnd() and setHovered(false) start it again.
  fade_.reset();
  if (dragging_ || hovered_) return;
  fade_ = timers_.start(kFadeDelay, [this] {
    if (dragging_ || hovered_) return;
    visible_ = false;
    refresh();
  });
}

void FastScrollArea::press() {
  if (!long_ || !metrics()) return;
  fade_.reset();
  dragging_ = true;
  // The marks are laid out once per press and stay put while the handle moves past them.
  computeMarks();
  refresh();
}

void FastScrollArea::dragStart(qreal globalY) {
  if (!long_ || !metrics()) return;
  // Both start values stay fixed for the whole drag, so each update is worked out from the
  // beginning and rounding errors do not add up.
  dragStartTop_ = handleTop();
  dragStartY_ = globalY;
  if (!dragging_) press();
}

void FastScrollArea::dragUpdate(qreal globalY) {
  const std::optional<FastScrollMetrics> m = metrics();
  if (!dragging_ || !m || travel() <= 0) return;
  const qreal top = std::clamp(dragStartTop_ + globalY - dragStartY_, 0.0, travel());
  // With a travel of 400 and a range of 0 to 4000, a handle that started at 100 and was pulled
  // down by 40 stands at 140 and scrolls to 1400.
  const int target = static_cast<int>(std::lround(m->minimum + top / travel() * (m->maximum - m->minimum)));
  // setValue() comes back through onScrolled(), so it is called only when the rounded target
  // differs.
  if (target != scrollArea_->verticalScrollBar()->value()) scrollArea_->verticalScrollBar()->setValue(target);
  refresh();
}

void FastScrollArea::dragEnd() {
  if (!dragging_) return;
  // Must be cleared before restartFade(), which starts no timer while a drag is on.
  dragging_ = false;
  clearMarks();
  visible_ = true;
  restartFade();
  refresh();
}

void FastScrollArea::computeMarks() {
  clearMarks();
  const std::optional<FastScrollMetrics> m = metrics();
  if (!labels_ || labels_->isEmpty() || !m || m->maximum - m->minimum <= 0) return;
  // The runs are cached per list object, compared by pointer: new labels have to come as a new
  // list to be noticed.
  if (runsOf_ != labels_) {
    runs_.clear();
    for (int i = 0; i < labels_->size(); ++i) {
      // Only the first of equal neighbours starts a run: "A", "A", "B" give runs at 0 and 2.
      if (i == 0 || labels_->at(i) != labels_->at(i - 1)) runs_.append(LabelRun{i, labels_->at(i)});
    }
    runsOf_ = labels_;
  }
  // A mark stands for a place in the whole content, hence range plus viewport. With range 4500,
  // viewport 500 and travel 400, an item at offset 1500 has fraction 0.3, and its mark is centred
  // at 120 + 44 = 164.
  const qreal total = m->maximum - m->minimum + m->viewport;
  qsizetype longest = 0;
  for (const LabelRun& run : runs_) {
    const int item = run.index - labelOffset_;
    // Labels that come before the first item have no place in the list: with an offset of 2, the
    // run at 0 would be item -2.
    if (item < 0) continue;
    const qreal fraction =
        total > 0 ? std::clamp((geometry_->startOffsetOf(*m, item) - m->minimum) / total, 0.0, 1.0) : 0.0;
    const qreal y = fraction * travel() + kHandleHeight / 2;
    // The earlier mark wins when two are too close: of marks at 44, 60 and 70, those at 44 and 70
    // remain.
    if (!marks_.isEmpty() && y < marks_.last().y + kMarkSpacing) continue;
    marks_.append(FastScrollMark{run.label, y});
    longest = std::max(longest, run.label.size());
  }
  if (marks_.isEmpty()) return;
  // Estimates the width from the character count at font size 12: 8 characters give 59.52 + 12 =
  // 71.52. A label that turns out wider is shrunk by drawFittedText().
  marksWidth_ = std::max<qreal>(24, longest * 12 * 0.62 + 12);
  for (int i = 0; i < marks_.size(); ++i) new MarkChip(marksColumn_, i, marks_[i].label);
}

void FastScrollArea::clearMarks() {
  marks_.clear();
  marksWidth_ = 0;
  // Deleted at once and not later, so that placeOverlays() cannot find old chips whose numbers
  // match new marks.
  qDeleteAll(marksColumn_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Shows, hides and places every overlay from the state.
void FastScrollArea::refresh() {
  const bool held = isHeld();
  heldScope_->setHeld(held);
  dim_->setVisible(held);
  marksColumn_->setVisible(held && !marks_.isEmpty());
  const std::optional<QString> label = long_ && held && labels_ ? labelBesideHandle() : std::nullopt;
  if (label) bubble_->setLabel(*label);
  bubble_->setVisible(label.has_value());
  // Visibility depends on the length of the list alone; the rest is left to the opacity, because a
  // hidden widget could not be seen fading out.
  handle_->setVisible(long_);
  handle_->follow(isHandleShown(), dragging_);
  placeOverlays();
}

void FastScrollArea::placeOverlays() {
  child_->setGeometry(rect());
  dim_->setGeometry(rect());
  const int marksWidth = static_cast<int>(std::ceil(marksWidth_));
  marksColumn_->setGeometry(width() - static_cast<int>(kMarksRight) - marksWidth, 0, marksWidth, height());
  for (auto* chip : marksColumn_->findChildren<MarkChip*>(Qt::FindDirectChildrenOnly)) {
    const int position = chip->objectName().section(u'-', -1).toInt();
    if (position < marks_.size())
      chip->setGeometry(0, static_cast<int>(std::lround(marks_[position].y - kChipHeight / 2)), marksWidth,
                        static_cast<int>(kChipHeight));
    // Children added to a parent that is already visible stay hidden until shown explicitly.
    chip->show();
  }
  const qreal top = handleTop();
  // Clears the handle when there are no marks, and otherwise stays 8 to the left of the column,
  // which itself ends 50 from the edge.
  const qreal bubbleRight = marks_.isEmpty() ? 52 : marksWidth_ + 58;
  // Starting 12 above the handle centres the bubble on it, as 12 + 88 + 12 = 112; near the ends
  // the clamp keeps it inside the area.
  const qreal bubbleTop = std::clamp(top - kBubbleAbove, 0.0, std::max<qreal>(0, height() - kBubbleSide));
  bubble_->setGeometry(static_cast<int>(std::lround(width() - bubbleRight - kBubbleSide)),
                       static_cast<int>(std::lround(bubbleTop)), static_cast<int>(kBubbleSide),
                       static_cast<int>(kBubbleSide));
  handle_->setGeometry(width() - static_cast<int>(kHandleWidth), static_cast<int>(std::lround(top)),
                       static_cast<int>(kHandleWidth), static_cast<int>(kHandleHeight));
}

void FastScrollArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placing is enough here: if the list's viewport changes size as a result, eventFilter() runs
  // recomputeLong().
  placeOverlays();
}

void FastScrollArea::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(false);
}

bool FastScrollArea::eventFilter(QObject* watched, QEvent* event) {
  const bool onViewport = scrollArea_ && watched == scrollArea_->viewport();
  if (onViewport && event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    // The viewport may not start at the area's corner, so the position goes through global
    // coordinates before it is compared with the area's width.
    const QPointF here = mapFromGlobal(move->globalPosition());
    setHovered(here.x() >= width() - kHoverZone);
  } else if (onViewport && event->type() == QEvent::Resize) {
    recomputeLong();
  } else if (watched == handle_ && event->type() == QEvent::Enter) {
    // The handle lies over the viewport and takes the pointer from it, so its own Enter event has
    // to keep the hover alive.
    setHovered(true);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
