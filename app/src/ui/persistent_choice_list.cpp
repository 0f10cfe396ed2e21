/*
 * Shows a list of choices over a window and keeps it open while choices are made.
 * showPersistentChoiceList() lays a window-sized entry over everything, with the list and its rows
 * inside; the entry handles placement and outside presses, the list handles keys, and both clicks
 * and Enter end in pick(). Escape, an outside press, the control's destruction and the returned
 * function all close through one closure with a shared flag, so closing twice is harmless. The
 * current index is read back from the config's callback at each paint, whereas the highlight
 * belongs to the list.
 */
#include "ui/persistent_choice_list.h"

#include "core/errors.h"
#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

constexpr qreal kChoiceRadius = 8;
constexpr qreal kElevation = 8;
constexpr int kRowPadding = 10;
constexpr int kChoiceIconSize = 26;
constexpr int kChoiceIconGap = 10;
constexpr int kDetailGap = 12;
// Opacities of the row fills. They are not stacked: a row that is both current and highlighted
// gets only the current tint.
constexpr qreal kCurrentTint = 0.18;
constexpr qreal kHighlightTint = 0.08;

using choice_list_detail::ChoiceListView;

// One row: a tap picks it; announced as a button, selected when current.
class ChoiceRow : public QWidget {
 public:
  ChoiceRow(ChoiceListView* list, int index) : QWidget(list), list_(list), index_(index) {
    setObjectName(u"choice-list-row"_s);
    // Keyboard focus stays with the list, which handles the keys for all rows.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(list->config().options[static_cast<std::size_t>(index)].label);
    // The scope is attached before the icon is built; passColor() looks it up later to recolour
    // the icon, so the black passed to the builder is only a starting colour.
    new IconThemeScope(this, {kChoiceIconSize, std::nullopt});
    const ChoiceListOption& option = list->config().options[static_cast<std::size_t>(index)];
    if (option.iconBuilder) {
      icon_ = option.iconBuilder(kChoiceIconSize, Qt::black);
      icon_->setParent(this);
      // Lets clicks on the icon reach the row beneath.
      icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
      icon_->setGeometry(kRowPadding, (kChoiceListRowHeight - kChoiceIconSize) / 2, kChoiceIconSize, kChoiceIconSize);
    }
  }

  int index() const { return index_; }
  bool isCurrent() const { return list_->current() == index_; }

  // The row's content colour, handed to the icon as its icon theme.
  QColor contentColor() const {
    const AppTheme& theme = themeForPainting(const_cast<ChoiceRow*>(this));
    return isCurrent() ? theme.accent() : theme.scheme.onSurface;
  }
  void passColor() { attachedTo<IconThemeScope>(this)->setIconTheme({kChoiceIconSize, contentColor()}); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    const ColorScheme& s = theme.scheme;
    const ChoiceListOption& option = list_->config().options[static_cast<std::size_t>(index_)];
    QPainter painter(this);
    if (isCurrent()) {
      painter.fillRect(rect(), withAlpha(theme.accent(), kCurrentTint));
    } else if (list_->highlighted() == index_) {
      painter.fillRect(rect(), withAlpha(s.onSurface, kHighlightTint));
    }
    const TextScaler scaler = textScaleOf(this);
    TextStyle labelStyle;
    labelStyle.size = 13.5;
    labelStyle.weight = 600;
    const QFont labelFont = scaler.scaled(labelStyle.font(font()));
    TextStyle detailStyle;
    detailStyle.size = 11.5;
    const QFont detailFont = scaler.scaled(detailStyle.font(font()));
    int x = kRowPadding + (icon_ ? kChoiceIconSize + kChoiceIconGap : 0);
    const int right = width() - kRowPadding;
    const int labelW = static_cast<int>(std::ceil(QFontMetricsF(labelFont).horizontalAdvance(option.label)));
    painter.setFont(labelFont);
    painter.setPen(contentColor());
    const int labelRoom = std::max(0, right - x);
    painter.drawText(QRect(x, 0, std::min(labelW, labelRoom), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(labelFont).elidedText(option.label, Qt::ElideRight, labelRoom));
    // The full label width is added even when the label was elided. That puts x past the right
    // edge, so a shortened label leaves no detail text.
    x += labelW + kDetailGap;
    if (option.detail && x < right) {
      // Right-aligned, shrunk to fit the rest of the row.
      QFont f = detailFont;
      const qreal need = QFontMetricsF(f).horizontalAdvance(*option.detail);
      // Scales the font by the room left: 148 px for a text needing 185 px gives a factor of 0.8.
      // The lower limit of 1 keeps the point size positive, as Qt requires.
      if (need > right - x && need > 0) f.setPointSizeF(std::max(1.0, f.pointSizeF() * (right - x) / need));
      painter.setFont(f);
      painter.setPen(onSurfaceVariantOf(s));
      painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                       *option.detail);
    }
  }

  // Picks on release, and only inside the row, so a press can be cancelled by dragging away.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) list_->pick(index_);
  }

 private:
  ChoiceListView* list_;
  int index_;
  QWidget* icon_ = nullptr;
};

// What assistive technology hears of a row: a button, selected when it is
// the current choice.
class ChoiceRowAccessible : public QAccessibleWidget {
 public:
  explicit ChoiceRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = static_cast<ChoiceRow*>(widget())->isCurrent();
    return s;
  }
};

// ChoiceRow declares no Q_OBJECT, so its class name is that of QWidget and cannot identify it; the
// object name and the cast do. Returning null lets Qt go on to its other factories.
QAccessibleInterface* rowAccessibleFactory(const QString& className, QObject* object) {
  if (object && object->isWidgetType() && object->objectName() == u"choice-list-row"_s &&
      dynamic_cast<ChoiceRow*>(object)) {
    Q_UNUSED(className);
    return new ChoiceRowAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

void installRowAccessibility() {
  // A function-local static runs its initialiser once, so opening further lists does not register
  // the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(rowAccessibleFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

// The overlay entry: a transparent layer over the window (a tap on it
// closes the list) holding the list, which it keeps placed.
class ChoiceListEntry : public QWidget {
 public:
  ChoiceListEntry(QWidget* control, QPointF origin, bool follow, QWidget* window)
      : QWidget(window), control_(control), origin_(origin), follow_(follow) {
    setObjectName(u"choice-list-entry"_s);
    watched_.push_back(window);
    if (follow_) {
      // The control's place in the window also changes when a parent moves, so every widget from
      // the control up to the window is watched. Without following, the window alone is enough.
      for (QWidget* w = control; w && w != window; w = w->parentWidget()) watched_.push_back(w);
    }
    for (const QPointer<QWidget>& w : watched_) w->installEventFilter(this);
  }
  ~ChoiceListEntry() override {
    // Watched widgets can be destroyed before the entry, which leaves null pointers here.
    for (const QPointer<QWidget>& w : watched_) {
      if (w) w->removeEventFilter(this);
    }
  }

  // Must be called once the list exists; until then place() only sizes the layer. The shift
  // records how far the window's edges pushed the list at opening: a corner at y 560 with a list
  // 200 high in a window 600 high gives top 400 and shift -160. If the control later moves to 500,
  // the list goes to 340.
  void setList(ChoiceListView* list, CloseChoiceList close) {
    list_ = list;
    close_ = std::move(close);
    const QRectF placed = choiceListPlacement(origin_, parentWidget()->size(), list->config().width,
                                              static_cast<int>(list->config().options.size()));
    shift_ = placed.topLeft() - origin_;
    size_ = placed.size().toSize();
    place();
  }

  void place() {
    QWidget* window = parentWidget();
    setGeometry(window->rect());
    if (!list_) return;
    if (!follow_) {
      list_->setGeometry(QRect((origin_ + shift_).toPoint(), size_));
      return;
    }
    if (!control_) return;
    // Attached at the control's bottom-left corner, moved as at opening.
    const QPointF corner = control_->mapTo(window, QPointF(0, control_->height()));
    list_->setGeometry(QRect((corner + shift_).toPoint(), size_));
    // A hidden control hides its list without closing it, and the list returns with the control.
    list_->setVisible(control_->isVisibleTo(window));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Rows and list leave presses unhandled, so Qt passes them up to this layer; without this test
    // a press on a row would close the list before its release could pick.
    if (list_ && list_->isVisible() && list_->geometry().contains(event->position().toPoint())) return;
    if (close_) close_();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        // Only repositions; the event still goes on to the watched widget.
        if (watched->isWidgetType()) place();
        break;
      default: break;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> control_;
  QPointF origin_;
  bool follow_;
  std::vector<QPointer<QWidget>> watched_;
  QPointer<ChoiceListView> list_;
  CloseChoiceList close_;
  QPointF shift_;
  QSize size_;
};

}  // namespace

// Gives an empty string when there is no callback or its index lies outside the options, such as
// -1 for no choice.
QString ChoiceListConfig::valueLabel() const {
  const int i = selectedIndex ? selectedIndex() : -1;
  return i >= 0 && i < static_cast<int>(options.size()) ? options[static_cast<std::size_t>(i)].label : QString();
}

// Moves the list left and up just enough to fit: width 300 at x 250 in an overlay 400 wide starts
// at 100. A list taller than the overlay starts at 0 and runs past the bottom; the inner maximum
// keeps the upper bound from falling below 0, which std::clamp does not allow.
QRectF choiceListPlacement(QPointF origin, QSize overlay, qreal width, int optionCount) {
  const qreal w = std::clamp<qreal>(width, 0, overlay.width());
  const qreal h = optionCount * kChoiceListRowHeight + 2 * kChoiceListPadding;
  const qreal left = std::clamp<qreal>(origin.x(), 0, overlay.width() - w);
  const qreal top = std::clamp<qreal>(origin.y(), 0, std::max<qreal>(0, overlay.height() - h));
  return {left, top, w, h};
}

namespace choice_list_detail {

ChoiceListView::ChoiceListView(ChoiceListConfig config, CloseChoiceList close, std::function<void()> onChanged,
                               QWidget* parent)
    : QWidget(parent), config_(std::move(config)), close_(std::move(close)), onChanged_(std::move(onChanged)) {
  setObjectName(u"Choice list"_s);
  setFocusPolicy(Qt::StrongFocus);
  installRowAccessibility();
  current_ = config_.selectedIndex ? config_.selectedIndex() : -1;
  highlighted_ = current_;
  for (int i = 0; i < static_cast<int>(config_.options.size()); ++i) {
    auto* row = new ChoiceRow(this, i);
    // Rows start with no width; the list's paintEvent() gives them its own.
    row->setGeometry(0, kChoiceListPadding + i * kChoiceListRowHeight, 0, kChoiceListRowHeight);
    rows_.push_back(row);
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(2 * kElevation);
  shadow->setOffset(0, kElevation / 2);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
}

// Reports the choice and leaves the list open. An index outside the options is ignored. The
// current mark is not set here: the next paint asks selectedIndex(), so it shows what the callback
// actually stored.
void ChoiceListView::pick(int index) {
  if (index < 0 || index >= static_cast<int>(config_.options.size())) return;
  runGuarded(u"choice list"_s, [this, index] {
    if (config_.onSelect) config_.onSelect(index);
    if (onChanged_) onChanged_();
  });
  highlighted_ = index;
  // A click may have come while the focus was elsewhere; this makes the arrow keys go on from the
  // picked row.
  setFocus(Qt::OtherFocusReason);
  update();
  for (QWidget* row : rows_) row->update();
}

void ChoiceListView::paintEvent(QPaintEvent*) {
  const ColorScheme& s = themeForPainting(this).scheme;
  // The marked row follows choices made elsewhere.
  current_ = config_.selectedIndex ? config_.selectedIndex() : -1;
  for (QWidget* row : rows_) {
    row->setFixedWidth(width());
    static_cast<ChoiceRow*>(row)->passColor();
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kChoiceRadius, kChoiceRadius);
  painter.fillPath(shape, orElse(s.surfaceContainerHigh, s.surface));
}

void ChoiceListView::keyPressEvent(QKeyEvent* event) {
  event->accept();  // nothing reaches the screen behind
  const int n = static_cast<int>(config_.options.size());
  switch (event->key()) {
    case Qt::Key_Escape:
      if (close_) close_();
      return;
    // Both directions wrap. With 4 options Down goes from 3 to 0 and Up from 0 to 3; with no
    // highlight, Down starts at 0 and Up at 3. The remainder needs n above 0, which
    // showPersistentChoiceList() ensures by refusing an empty list.
    case Qt::Key_Down: highlighted_ = highlighted_ < 0 ? 0 : (highlighted_ + 1) % n; break;
    case Qt::Key_Up: highlighted_ = highlighted_ <= 0 ? n - 1 : highlighted_ - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (highlighted_ >= 0) pick(highlighted_);
      return;
    default: return;
  }
  for (QWidget* row : rows_) row->update();
}

void ChoiceListView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool ChoiceListView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary key press.
    event->accept();  // no application shortcut fires past the list
    return true;
  }
  // Tab stays in the list.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // QWidget::event() would use these keys to move the focus before keyPressEvent() saw them, so
    // they are caught here.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace choice_list_detail

CloseChoiceList showPersistentChoiceList(QWidget* control, ChoiceListConfig config, bool followControl,
                                         std::function<void()> onChanged) {
  // Checked before any widget is created, so a refused call leaves nothing behind.
  if (config.options.empty()) throw ArgumentError(u"A choice list needs at least one option."_s);
  QWidget* window = control->window();
  const QPointF origin = control->mapTo(window, QPointF(0, control->height()));
  // Remembered before the list takes the focus, to give it back on closing.
  const QPointer<QWidget> previousFocus = QApplication::focusWidget();
  auto* entry = new ChoiceListEntry(control, origin, followControl, window);
  const QPointer<QWidget> entryRef = entry;
  // Shared by all copies of the close function, including the returned one, which may outlive the
  // list.
  auto closed = std::make_shared<bool>(false);
  // `dying` is the control while its destructor runs: it must not take the
  // focus back.
  const auto closeList = [closed, entryRef, previousFocus](const QWidget* dying) {
    if (*closed) return;
    *closed = true;
    if (entryRef) {
      entryRef->hide();
      // Closing can start inside an event handler of the entry or the list, so deletion waits for
      // the event loop while hiding takes effect now.
      entryRef->deleteLater();
    }
    if (previousFocus && previousFocus != dying && previousFocus->isVisible()) {
      previousFocus->setFocus(Qt::OtherFocusReason);
    }
  };
  CloseChoiceList close = [closeList] { closeList(nullptr); };
  auto* list = new ChoiceListView(std::move(config), close, std::move(onChanged), entry);
  entry->setList(list, close);
  OverlayLayer::of(window).add(entry, OverlayLevel::popup, control);
  // With the entry as context the connection ends together with it. `control` is only compared as
  // an address, not used as a widget.
  QObject::connect(control, &QObject::destroyed, entry, [closeList, control] { closeList(control); });
  entry->show();
  const QPointer<ChoiceListView> listRef = list;
  afterFirstFrame(list, [listRef, closed] {
    // A closed list still exists until its deferred deletion, so the pointer alone does not show
    // that it may take the focus.
    if (listRef && !*closed) listRef->setFocus(Qt::OtherFocusReason);
  });
  return close;
}

ChoiceListAnchor::ChoiceListAnchor(ChoiceListConfig config,
                                   const std::function<QWidget*(std::function<void()> open)>& build, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  // control_ is set only when build() returns, so build() may store the callback but must not call
  // it.
  control_ = build([this] { open(); });
  control_->setParent(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control_);
}

// The open list belongs to the window, not to the anchor, so it has to be closed explicitly.
ChoiceListAnchor::~ChoiceListAnchor() { close(); }

void ChoiceListAnchor::open() {
  // Keeps at most one list open per anchor.
  close();
  close_ = showPersistentChoiceList(control_, config_, true);
}

void ChoiceListAnchor::close() {
  // Emptied before the call, so a nested close() finds nothing to do. If the user already closed
  // the list, the stored function is still set and calling it has no effect.
  if (close_) std::exchange(close_, nullptr)();
}

}  // namespace qv
