/*
 * Turns pointer events and the shared open-note id into a card shown beside the pin. Events only
 * change flags or the notifier's value; syncPortal then compares wanted() with what is on screen
 * and shows, rebuilds or hides the card. Showing runs buildOverlay, which settles the placement
 * and creates the content, and then placeOverlay, which turns the stored placement, limits and
 * anchor offset into a window rectangle. While the card is open the pin filters its ancestors'
 * events and repeats only the placing, so direction and limits stay those of the last build.
 */
#include "ui/chart/note_pins.h"

#include "ui/chart/scroll_notification.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr qreal kBadgeSize = 10;
constexpr int kBadgeWeight = 700;
// Insets from the square's edges; negative ones push a badge outside it. In a 32 box the square
// spans 6 to 26, so badges end at x = 29, the count ends at y = 30 and the orphan mark starts at y
// = 2.
constexpr qreal kBadgeRight = -3;
constexpr qreal kCountBottom = -4;
constexpr qreal kOrphanTop = -4;
// The text "9+" is spelled out in countText, so the two must change together.
constexpr int kMaxShownCount = 9;

// The note's card edge nearest the pin carries the tail.
NoteTailEdge tailEdgeFor(const std::optional<NotePinOverlayPlacement>& placement) {
  // Without a placement placeOverlay puts the card right of the pin, so the tail belongs on the
  // left edge here too.
  if (!placement) return NoteTailEdge::left;
  switch (placement->direction) {
    case NotePinOverlayDirection::below: return NoteTailEdge::top;
    case NotePinOverlayDirection::above: return NoteTailEdge::bottom;
    case NotePinOverlayDirection::left: return NoteTailEdge::right;
    case NotePinOverlayDirection::right: return NoteTailEdge::left;
  }
  return NoteTailEdge::left;
}

// The strip the tail takes beside the card. Building and placing both use it: the first leaves
// room for the tail, the second lets that strip reach into the gap so that the gap is measured
// from the card itself.
QMargins tailPadding(NoteTailEdge edge) {
  const int d = static_cast<int>(kNoteTailDepth);
  switch (edge) {
    case NoteTailEdge::left: return {d, 0, 0, 0};
    case NoteTailEdge::right: return {0, 0, d, 0};
    case NoteTailEdge::top: return {0, d, 0, 0};
    case NoteTailEdge::bottom: return {0, 0, 0, d};
  }
  return {};
}

// A group's scroll view.
class GroupScroll final : public QScrollArea {
 public:
  explicit GroupScroll(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget keeps the size buildOverlay gives it; when placeOverlay makes the area
    // shorter than that, the rest scrolls.
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    ScrollNotifier::of(this);
  }
};

}  // namespace

// The value is stored before the signal, because listeners call pinned(), which reads it back. An
// equal value emits nothing, so repeated clearing is harmless.
void OpenNoteNotifier::setValue(std::optional<QString> value) {
  if (value_ == value) return;
  value_ = std::move(value);
  Q_EMIT changed();
}

std::optional<QString> NotePinGlyph::countText() const {
  // 0 and 1 show nothing, 9 shows "9" and 10 shows "9+".
  if (count < 2) return std::nullopt;
  return count > kMaxShownCount ? QStringLiteral("9+") : QString::number(count);
}

void NotePinGlyph::paint(QPainter& painter, const QRectF& box, QWidget* themed) const {
  const ColorScheme& scheme = themeForPainting(themed).scheme;
  const QRectF square(box.center() - QPointF(kSquare / 2, kSquare / 2), QSizeF(kSquare, kSquare));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(scheme.tertiaryContainer);
  painter.drawRoundedRect(square, kRadius, kRadius);
  // The icon is requested at the device's pixel ratio so that it stays sharp on dense screens; a
  // painter without a device counts as 1.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  painter.drawPixmap(QPointF(square.center().x() - kIcon / 2, square.center().y() - kIcon / 2),
                     viewIconPixmap(ViewIcon::pushPin, kIcon, scheme.onTertiaryContainer, dpr));
  QFont font = themed ? themed->font() : QFont();
  font.setPixelSize(static_cast<int>(kBadgeSize));
  font.setWeight(static_cast<QFont::Weight>(kBadgeWeight));
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  if (const std::optional<QString> text = countText()) {
    const qreal w = metrics.horizontalAdvance(*text);
    const QRectF at(square.right() - kBadgeRight - w, square.bottom() - kCountBottom - metrics.height(), w,
                    metrics.height());
    painter.setPen(scheme.onSurface);
    painter.drawText(at, Qt::AlignCenter, *text);
  }
  if (hasOrphan) {
    const QString mark = QStringLiteral("?");
    const qreal w = metrics.horizontalAdvance(mark);
    const QRectF at(square.right() - kBadgeRight - w, square.top() + kOrphanTop, w, metrics.height());
    painter.setPen(scheme.error);
    painter.drawText(at, Qt::AlignCenter, mark);
  }
  painter.restore();
}

namespace detail {

// The open card's overlay entry: the card alone while it is open by hover,
// the whole window with the card inside while it is pinned, so that a tap
// beside the card reaches the entry and closes it. The scrolling of a
// group's cards stops here: it is none of the window's business.
class NotePinOverlay final : public QWidget, private ScrollNotificationListener {
 public:
  NotePinOverlay(AnchoredNotePin* pin, QWidget* window) : QWidget(window), pin_(pin) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves arrive only while a button is held, and hover could not be followed
    // while the card is pinned.
    setMouseTracking(true);
    listenToScrolling(this, this);
  }
  void setContent(QWidget* content) {
    if (content_ && content_ != content) {
      // Later: a tap on the old card may be what rebuilt it.
      content_->hide();
      content_->deleteLater();
    }
    content_ = content;
    // The filter sees the card's own enter and leave, which are how hover carries over from the
    // pin to the card.
    content_->installEventFilter(this);
    // Needed when the overlay is already visible: a child added to a shown parent stays hidden
    // until it is shown itself.
    content_->show();
  }
  QWidget* content() const { return content_; }
  void setPinned(bool pinned) { pinned_ = pinned; }
  bool pinned() const { return pinned_; }
  // Places the content at `contentRect` (window coordinates).
  void place(const QRect& contentRect) {
    QWidget* window = parentWidget();
    // The window's rectangle starts at (0, 0), so in the pinned case window coordinates are also
    // the entry's own. Otherwise the entry is exactly as large as the card, and the rest of the
    // window keeps its mouse events.
    if (pinned_) {
      setGeometry(window->rect());
      content_->setGeometry(contentRect);
    } else {
      setGeometry(contentRect);
      content_->setGeometry(QRect(QPoint(0, 0), contentRect.size()));
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == content_ && pin_) {
      if (event->type() == QEvent::Enter) pin_->setHover(true);
      if (event->type() == QEvent::Leave) pin_->setHover(false);
    }
    return QWidget::eventFilter(watched, event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // A pinned entry covers the pin as well, so hover is worked out from the position instead of
    // from the pin's enter and leave.
    if (pinned_ && pin_) pin_->setHover(onPin(event->position()) || onContent(event->position()));
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // A press on the card that arrives here was left unhandled by the card and must not close it.
    if (!pin_ || onContent(event->position())) return;
    pin_->tapOutside(onPin(event->position()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

 private:
  bool scrollNotified(const ScrollNotification&) override { return true; }
  bool onPin(QPointF at) const {
    // The pin and the entry have different parents, so the pin's rectangle goes through global
    // coordinates.
    return pin_ && QRect(mapFromGlobal(pin_->mapToGlobal(QPoint(0, 0))), pin_->size()).contains(at.toPoint());
  }
  bool onContent(QPointF at) const { return content_ && content_->geometry().contains(at.toPoint()); }

  QPointer<AnchoredNotePin> pin_;
  QPointer<QWidget> content_;
  bool pinned_ = false;
};

}  // namespace detail

// ---------------------------------------------------------------- AnchoredNotePin

AnchoredNotePin::AnchoredNotePin(AnchoredNotePinParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setFixedSize(static_cast<int>(kNotePinSize), static_cast<int>(kNotePinSize));
  setCursor(Qt::PointingHandCursor);
  listenToOpenNote();
}

void AnchoredNotePin::listenToOpenNote() {
  // Without a notifier the card still opens by hover but can never be pinned. Both connections
  // have this pin as receiver, which lets setParams drop them with one disconnect.
  if (!params_.openNoteId) return;
  connect(params_.openNoteId, &OpenNoteNotifier::changed, this, [this] { syncPortal(); });
  // A host torn down before its pins leaves them without one.
  connect(params_.openNoteId, &QObject::destroyed, this, [this] { params_.openNoteId = nullptr; });
}

AnchoredNotePin::~AnchoredNotePin() {
  followAncestors(false);
  // The overlay is a child of the window, not of the pin, and would outlive it. If the window
  // deleted it first the pointer is null and this does nothing.
  delete overlay_.data();
}

void AnchoredNotePin::setParams(AnchoredNotePinParams params) {
  // Must come before the assignment, which overwrites the only pointer to the old notifier.
  if (params_.openNoteId) disconnect(params_.openNoteId, nullptr, this, nullptr);
  params_ = std::move(params);
  listenToOpenNote();
  update();
  if (overlay_ && overlay_->isVisible()) {
    buildOverlay();
    placeOverlay();
  }
  // The new id or notifier may change the answer of pinned(), so the card may have to open or
  // close as well.
  syncPortal();
}

bool AnchoredNotePin::pinned() const {
  // Derived on each call rather than stored: when another pin writes its id, this one stops being
  // pinned without being told directly.
  return params_.openNoteId && params_.openNoteId->value() == params_.note.note.id;
}

AnchoredNotePin::State AnchoredNotePin::state() const {
  if (pinned()) return State::pinned;
  // Tested before visibility, because after an unpinning click the card is still on screen until
  // the queued hide runs.
  if (hovering_ && hoverSuppressed_) return State::hoverSuppressed;
  if (overlay_ && overlay_->isVisible()) return State::openByHover;
  return State::closed;
}

NotePinGlyph AnchoredNotePin::glyph() const {
  if (params_.lineNotes.empty()) return {params_.note.orphaned, 1};
  // One orphaned note is enough to mark the whole group.
  const bool orphan =
      std::any_of(params_.lineNotes.begin(), params_.lineNotes.end(), [](const ResolvedNote& n) { return n.orphaned; });
  return {orphan, static_cast<int>(params_.lineNotes.size())};
}

QWidget* AnchoredNotePin::overlay() const { return overlay_ && overlay_->isVisible() ? overlay_.data() : nullptr; }

QWidget* AnchoredNotePin::card() const { return overlay() ? overlay_->content() : nullptr; }

void AnchoredNotePin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  glyph().paint(painter, QRectF(rect()), this);
}

void AnchoredNotePin::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHover(true);
}

void AnchoredNotePin::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Leaving ends the suppression, so the next enter opens the card again.
  hoverSuppressed_ = false;
  setHover(false);
}

// An ignored press would pass to the parent widget, and the release that makes the click would go
// there too.
void AnchoredNotePin::mousePressEvent(QMouseEvent* event) { event->accept(); }

void AnchoredNotePin::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // Dragging off the pin before releasing cancels the click.
  if (!rect().contains(event->position().toPoint())) return;
  if (event->button() == Qt::LeftButton) togglePinned();
  if (event->button() == Qt::RightButton && params_.onEdit) params_.onEdit();
}

void AnchoredNotePin::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The window being minimised takes its overlay along.
  if (!event->spontaneous()) closeForHiding();
}

void AnchoredNotePin::closeForHiding() {
  // Cleared before the notifier is written: its signal runs syncPortal at once, and a pin still
  // counted as hovered would reopen its card as a hover card. The overlay is then hidden directly,
  // without waiting for the queued hide.
  hovering_ = false;
  hoverSuppressed_ = false;
  if (pinned()) params_.openNoteId->setValue(std::nullopt);
  if (overlay_) overlay_->hide();
  followAncestors(false);
}

void AnchoredNotePin::setHover(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  syncPortal();
}

void AnchoredNotePin::togglePinned() {
  if (!params_.openNoteId) return;
  if (pinned()) {
    // Set before the value is cleared, since the signal syncs immediately and the pointer is
    // normally still on the pin; otherwise the card would stay open by hover.
    hoverSuppressed_ = true;
    params_.openNoteId->setValue(std::nullopt);
  } else {
    params_.openNoteId->setValue(params_.note.note.id);
  }
  syncPortal();
}

void AnchoredNotePin::tapOutside(bool onPin) {
  if (onPin) {
    // The tap meant the pin itself: it unpins and stays closed while the
    // pointer stays on it.
    togglePinned();
    return;
  }
  // With the pointer elsewhere nothing is suppressed, so the next enter opens the card as usual.
  hoverSuppressed_ = hovering_;
  if (params_.openNoteId) params_.openNoteId->setValue(std::nullopt);
  syncPortal();
}

bool AnchoredNotePin::wanted() const { return (hovering_ && !hoverSuppressed_) || pinned(); }

void AnchoredNotePin::syncPortal() {
  const bool shown = overlay_ && overlay_->isVisible();
  if (wanted()) {
    // A change between hover and pinned needs a new pass even when the card is visible, because
    // the entry's geometry differs between the two.
    if (!shown || overlay_->pinned() != pinned()) showOverlay();
    return;
  }
  // At most one hide is queued at a time.
  if (!shown || hidePosted_) return;
  // The card's enter of this same move may still be on its way.
  hidePosted_ = true;
  // With this pin as the context object, the queued call is dropped if the pin is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { hideIfUnwanted(); }, Qt::QueuedConnection);
}

void AnchoredNotePin::hideIfUnwanted() {
  hidePosted_ = false;
  // Asked again because the card's enter may have restored the hover since the call was posted.
  if (wanted() || !overlay_) return;
  overlay_->hide();
  followAncestors(false);
}

void AnchoredNotePin::showOverlay() {
  // A pin that is its own window has no host window to hold the overlay.
  if (!window() || window() == this) return;
  if (!overlay_) {
    overlay_ = new detail::NotePinOverlay(this, window());
    OverlayLayer::of(this).add(overlay_, OverlayLevel::popup, this);
  }
  buildOverlay();
  overlay_->show();
  placeOverlay();
  followAncestors(true);
}

void AnchoredNotePin::buildOverlay() {
  std::optional<NotePinOverlayPlacement> placement = params_.placement;
  const bool group = !params_.lineNotes.empty();
  if (placement && (placement->direction == NotePinOverlayDirection::below ||
                    placement->direction == NotePinOverlayDirection::above)) {
    const QWidget* win = window();
    // This is the window's bottom edge in global coordinates, not the screen's.
    const qreal screenBottom = win->mapToGlobal(QPoint(0, win->height())).y();
    qreal topLimit = win->mapToGlobal(QPoint(0, 0)).y();
    qreal bottomLimit = std::numeric_limits<qreal>::infinity();
    // Intersects the viewports of all enclosing scroll areas. With the window's top at 0 and
    // viewports spanning 100 to 700 and 50 to 650, the limits become 100 and 650; with no scroll
    // area the bottom stays infinite.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        const QWidget* vp = area->viewport();
        const qreal top = vp->mapToGlobal(QPoint(0, 0)).y();
        topLimit = std::max(topLimit, top);
        bottomLimit = std::min(bottomLimit, top + vp->height());
      }
    }
    const qreal pinTop = mapToGlobal(QPoint(0, 0)).y();
    qreal offset = 0;
    qreal rowHeight = placement->rowHeight;
    qreal anchorTop = pinTop;
    if (params_.anchorBounds) {
      if (const std::optional<QRectF> bounds = params_.anchorBounds()) {
        // Kept relative to the pin, so it still holds when the line and the pin scroll together;
        // negative when the line starts above the pin.
        offset = bounds->top() - pinTop;
        rowHeight = bounds->height();
        anchorTop = bounds->top();
      }
    }
    rowHeight = std::max(rowHeight, kNotePinSize - offset);
    placement = placement->withViewport(group, screenBottom, rowHeight, anchorTop, bottomLimit, topLimit);
    anchorOffset_ = offset;
    limits_ = {topLimit, bottomLimit};
  } else {
    anchorOffset_ = 0;
    limits_.reset();
  }
  shownPlacement_ = placement;
  const NoteTailEdge edge = tailEdgeFor(placement);
  // dx runs from the pin's left to the card's left, so its negative is the pin's left seen from
  // the card. With dx = -40 the offset is 40, and the tip at 40 + 16 = 56 meets the pin's centre.
  const qreal tailOffset = placement ? -placement->dx : 0;
  QWidget* content = nullptr;
  if (group) {
    NoteCardStackParams p;
    p.lineNotes = params_.lineNotes;
    p.onEditNote = params_.onEditNote;
    p.authorLabelOf = params_.authorLabelOf;
    p.fontSize = params_.fontSize;
    if (placement) p.cardMaxWidth = placement->width;
    p.floating = true;
    p.tailEdge = edge;
    p.tailOffset = tailOffset;
    p.timers = params_.timers;
    // Built in place, so the cards find the pin's theme and text scale.
    auto* scroll = new GroupScroll(overlay_);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    scroll->setWidget(inner);
    auto* stack = new NoteCardStack(std::move(p), inner);
    const QMargins pad = tailPadding(edge);
    stack->move(pad.left(), pad.top());
    // No layout sizes this widget, so it takes the stack's size as it stands after construction
    // plus the tail's strip.
    inner->resize(stack->width() + pad.left() + pad.right(), stack->height() + pad.top() + pad.bottom());
    content = scroll;
  } else {
    NoteCardParams p;
    p.body = params_.note.note.body;
    p.onEdit = params_.onEdit;
    p.floating = true;
    p.showTail = true;
    p.tailEdge = edge;
    p.tailOffset = tailOffset;
    p.isBandNote = params_.note.note.visibility == NoteVisibility::Band;
    p.authorLabel = params_.authorLabel;
    p.fontSize = params_.fontSize;
    if (placement) p.cardMaxWidth = placement->width;
    p.timers = params_.timers;
    content = new NoteCardBody(std::move(p), overlay_);
  }
  // place() reads this flag to choose between covering the window and covering the card, so it is
  // set on every build.
  overlay_->setPinned(pinned());
  overlay_->setContent(content);
}

void AnchoredNotePin::placeOverlay() {
  if (!overlay_ || !overlay_->content()) return;
  QWidget* win = window();
  QWidget* content = overlay_->content();
  const std::optional<NotePinOverlayPlacement>& p = shownPlacement_;
  const NoteTailEdge edge = tailEdgeFor(p);
  const QMargins pad = tailPadding(edge);
  const bool group = !params_.lineNotes.empty();
  QSize size;
  if (auto* scroll = qobject_cast<QScrollArea*>(content); scroll && group) {
    // The scroll area's own size may still be the shortened one from an earlier placing; the inner
    // widget has the full height.
    size = scroll->widget()->size();
  } else {
    size = content->size();
  }
  // The placement's width is that of the card alone, so the tail's strip is added to the cap.
  if (p) size.setWidth(std::min(size.width(), static_cast<int>(std::ceil(p->width)) + pad.left() + pad.right()));
  // Window coordinates serve the placing, while the global ones below are compared with limits_,
  // which is global.
  const QPointF pin = win->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
  const QPointF pinGlobal = mapToGlobal(QPoint(0, 0));
  const qreal half = kNotePinSize / 2;
  const NotePinOverlayDirection direction = p ? p->direction : NotePinOverlayDirection::right;
  const qreal rowHeight = p ? p->rowHeight : 0;
  QPointF topLeft;
  // The edge of the card nearest the pin, global, for a group's limit.
  qreal nearEdge = pinGlobal.y() + half;
  switch (direction) {
    case NotePinOverlayDirection::below:
      topLeft = pin + QPointF(p->dx, anchorOffset_ + rowHeight + kNoteOverlayRowGap) - QPointF(pad.left(), pad.top());
      nearEdge = pinGlobal.y() + anchorOffset_ + rowHeight + kNoteOverlayRowGap;
      break;
    case NotePinOverlayDirection::above:
      topLeft =
          pin + QPointF(p->dx, anchorOffset_ - kNoteOverlayRowGap + pad.bottom()) - QPointF(pad.left(), size.height());
      nearEdge = pinGlobal.y() + anchorOffset_ - kNoteOverlayRowGap;
      break;
    case NotePinOverlayDirection::left: {
      // A group hangs down from the pin's middle, while a single card is centred on it. With the
      // pin at y = 100 a group starts at 116, and a card 60 tall at 116 - 30 = 86.
      const qreal y = group ? pin.y() + half : pin.y() + half - (size.height() - pad.top() - pad.bottom()) / 2.0;
      topLeft = QPointF(pin.x() - kNoteOverlayPinGap + pad.right() - size.width(), y - pad.top());
      break;
    }
    case NotePinOverlayDirection::right: {
      const qreal y = group ? pin.y() + half : pin.y() + half - (size.height() - pad.top() - pad.bottom()) / 2.0;
      topLeft = QPointF(pin.x() + kNotePinSize + kNoteOverlayPinGap - pad.left(), y - pad.top());
      break;
    }
  }
  // Only a group is cut to the visible area, since only its content can scroll.
  if (group && limits_) {
    qreal limit = 0;
    if (direction == NotePinOverlayDirection::above) {
      limit = nearEdge - limits_->top;
    } else {
      // With limits 100 to 650 and the near edge at 500, 150 are left, so a stack 240 tall is cut
      // to 150 and scrolls. An infinite bottom limit gives an infinite result, which the test
      // below passes over.
      limit = limits_->bottom - std::max(limits_->top, nearEdge);
    }
    limit = std::max(limit, qreal(0));
    if (std::isfinite(limit) && size.height() > limit + pad.top() + pad.bottom()) {
      const int limited = static_cast<int>(std::floor(limit)) + pad.top() + pad.bottom();
      // The cut comes off the far end: the top moves down by the height removed, so the bottom
      // edge stays beside the row.
      if (direction == NotePinOverlayDirection::above) topLeft.ry() += size.height() - limited;
      size.setHeight(limited);
    }
    if (direction != NotePinOverlayDirection::above && nearEdge < limits_->top) {
      // When the near edge lies above the visible area the card starts at the area's top, the same
      // edge the limit was measured from.
      topLeft.ry() += limits_->top - nearEdge;
    }
  }
  overlay_->place(QRect(topLeft.toPoint(), size));
  // Runs after place(), because the scroll bar's maximum depends on the height just set.
  if (auto* scroll = qobject_cast<QScrollArea*>(content); scroll && group && edge == NoteTailEdge::bottom) {
    // Above the pin the note nearest it shows first.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
}

void AnchoredNotePin::followAncestors(bool follow) {
  // Earlier filters go first, so calling this again leaves none on a former ancestor. The pointers
  // are guarded because an ancestor may have been destroyed meanwhile.
  for (const QPointer<QWidget>& w : followed_) {
    if (w) w->removeEventFilter(this);
  }
  followed_.clear();
  if (!follow) return;
  // Scrolling moves an ancestor, and the pin gets no move event of its own for that, so the whole
  // chain up to and including the window is watched.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    followed_.emplace_back(w);
    if (w->isWindow()) break;
  }
}

bool AnchoredNotePin::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && overlay_ && overlay_->isVisible()) {
    placeOverlay();
  }
  // The event is not consumed; the ancestor still handles its own move or resize.
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
