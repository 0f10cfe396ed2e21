/*
 * Shows the autoscroll controls as a framed column of three buttons and keeps that column floating
 * over a place reserved in the host's layout. The slot is the part the layout sees; on its first
 * show it builds the pill on the window and hands it to the overlay layer with itself as owner.
 * From then on the slot's sync() decides whether the pill shows and where, driven by events of the
 * slot and its ancestors, route changes and the global menu. Inputs go from the slot to the pill,
 * whose refresh() pushes colours, glyph, stroke width and tooltips down to the buttons. Clicks
 * come back through the callbacks held in the inputs.
 */
#include "screens/reading/autoscroll_transport_pill.h"

#include "menu/global_menu_controller.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/overlay_layer.h"
#include "ui/foundation/scope.h"
#include "ui/lucide_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kPillButtonSide = 48;
constexpr qreal kPillIconSize = 42;

struct PillLook {
  QColor background;
  QColor border;
  QColor icon;
  qreal stroke = 2;
};

// Multiplies the alpha the colour already has instead of replacing it, so repeated dimming adds
// up: an opaque colour taken at 0.38 and then at 0.08 ends near 0.03.
QColor pillAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// Stage styling is checked first and ignores both the theme and the rail.
PillLook pillLookOf(const AutoscrollPillInputs& inputs, const AppTheme& theme) {
  if (inputs.stageStyling) return {pillAlpha(Qt::black, 0.8), pillAlpha(Qt::white, 0.7), Qt::white, 2};
  const QColor background = pillAlpha(theme.scheme.surfaceContainerHigh, 0.92);
  // Paused in a rail, the pill takes a muted icon colour and a slightly thinner stroke, about 1.9.
  // While playing in a rail it falls through to the ordinary look.
  if (inputs.inRail && !inputs.playing) {
    return {background, theme.scheme.outlineVariant, theme.scheme.onSurfaceVariant, 40.0 / 21.0};
  }
  return {background, theme.scheme.outlineVariant, theme.scheme.onSurface, 2};
}

// The play/pause glyph: two bars while playing, else a downward arrow.
class PillToggleGlyph final : public QWidget {
 public:
  explicit PillToggleGlyph(QWidget* parent) : QWidget(parent) {
    setFixedSize(static_cast<int>(kPillIconSize), static_cast<int>(kPillIconSize));
    // The glyph covers most of its button, so it must let the mouse through for hover and clicks
    // to reach the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setPlaying(bool playing) {
    playing_ = playing;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = iconThemeOf(this).color.value_or(Qt::black);
    // Shapes are laid out on a 24-unit grid and scaled to the widget. At 42 px one unit is 1.75
    // px, so the left bar starts at 12.25 px and is 6.125 px wide and 24.5 px high.
    const qreal s = width() / 24.0;
    if (playing_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawRoundedRect(QRectF(7 * s, 5 * s, 3.5 * s, 14 * s), s, s);
      painter.drawRoundedRect(QRectF(13.5 * s, 5 * s, 3.5 * s, 14 * s), s, s);
      return;
    }
    QPen pen(color, 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(QPointF(12 * s, 5 * s), QPointF(12 * s, 19 * s));
    painter.drawPolyline(QPolygonF({QPointF(6 * s, 13 * s), QPointF(12 * s, 19 * s), QPointF(18 * s, 13 * s)}));
  }

  bool event(QEvent* event) override {
    // The colour is looked up on each paint, so a scope change needs a repaint and no stored
    // state.
    if (event->type() == ScopeChangeEvent::type()) update();
    return QWidget::event(event);
  }

 private:
  bool playing_ = false;
};

// One 48 × 48 button of the pill, without padding, whose icon takes the
// pill's icon colour.
class PillButton final : public QAbstractButton {
 public:
  PillButton(QWidget* icon, QString name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(std::move(name));
    setFixedSize(kPillButtonSide, kPillButtonSide);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    icon->setParent(this);
    // The toggle glyph has no size hint of its own; resize() clamps the request to its fixed 42 ×
    // 42, which leaves (48 − 42) / 2 = 3 px on each side.
    icon->resize(icon->sizeHint());
    icon->move((kPillButtonSide - icon->width()) / 2, (kPillButtonSide - icon->height()) / 2);
    scope_ = new IconThemeScope(this, {});
    new ShortcutTooltip(this, {});
  }
  void setIconColor(const QColor& color) { scope_->setIconTheme({std::nullopt, color}); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without hover, or when disabled, nothing is drawn and the pill's own background stays
    // visible behind the icon.
    if (!underMouse() || !isEnabled()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    // The highlight is a tint of the icon colour, stronger while pressed. It scales that colour's
    // alpha, so a dimmed icon colour gives a fainter highlight too.
    painter.fillPath(shape, pillAlpha(iconThemeOf(this).color.value_or(Qt::black), isDown() ? 0.12 : 0.08));
  }

 private:
  IconThemeScope* scope_;
};

void setPillTooltip(QAbstractButton* button, const QString& message, const QString& shortcut) {
  ShortcutTooltipData data;
  data.message = message;
  data.shortcut = shortcut;
  data.placedBelow = true;
  if (ShortcutTooltip* tooltip = ShortcutTooltip::of(button)) tooltip->setData(data);
}

}  // namespace

AutoscrollTransportPill::AutoscrollTransportPill(AutoscrollPillInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("autoscroll-transport-pill"));
  setFixedSize(kWidth, kHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  // Created without a parent because the button adopts its icon, which then lives and dies with
  // that button.
  toggleGlyph_ = new PillToggleGlyph(nullptr);
  toggle_ = new PillButton(toggleGlyph_, QStringLiteral("autoscroll-toggle"), this);
  slower_ =
      new PillButton(new LucideIcon(LucideGlyph::turtle, kPillIconSize), QStringLiteral("autoscroll-slower"), this);
  faster_ =
      new PillButton(new LucideIcon(LucideGlyph::rabbit, kPillIconSize), QStringLiteral("autoscroll-faster"), this);
  auto* column = new QVBoxLayout(this);
  // Margins, spacing and buttons add up to the fixed size: 1 + 48 + 1 = 50 wide and 3 + 3 × 48 + 2
  // × 4 + 3 = 158 high. Change one of these and kWidth or kHeight must follow.
  column->setContentsMargins(1, 3, 1, 3);
  column->setSpacing(4);
  column->addWidget(toggle_);
  column->addWidget(slower_);
  column->addWidget(faster_);
  // Clicks do nothing while the chart fits; the buttons stay enabled so
  // that their tooltips still say why.
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    if (!inputs_.wholeChartFits && inputs_.onToggle) inputs_.onToggle();
  });
  connect(slower_, &QAbstractButton::clicked, this, [this] {
    if (!inputs_.wholeChartFits && inputs_.onSlower) inputs_.onSlower();
  });
  connect(faster_, &QAbstractButton::clicked, this, [this] {
    if (!inputs_.wholeChartFits && inputs_.onFaster) inputs_.onFaster();
  });
  // Comes last because refresh() uses the glyph and all three buttons.
  refresh();
}

void AutoscrollTransportPill::setInputs(AutoscrollPillInputs inputs) {
  inputs_ = std::move(inputs);
  refresh();
}

double AutoscrollTransportPill::paintOpacity() const { return inputs_.wholeChartFits ? kDimmedOpacity : 1.0; }

// Brings the children in line with inputs_ and the current theme. It must run after either
// changes, since the buttons keep the colour and tooltip they were last given.
void AutoscrollTransportPill::refresh() {
  const PillLook look = pillLookOf(inputs_, themeForPainting(this));
  // Child widgets paint themselves, so the opacity set in paintEvent() does not reach them; the
  // icons are dimmed through their colour instead.
  const QColor icon = pillAlpha(look.icon, paintOpacity());
  // The casts rely on the constructor having stored PillButton objects in these base-class
  // pointers.
  for (QAbstractButton* button : {toggle_, slower_, faster_}) static_cast<PillButton*>(button)->setIconColor(icon);
  static_cast<PillToggleGlyph*>(toggleGlyph_)->setPlaying(inputs_.playing);
  // Reaches the turtle and the rabbit. The toggle glyph is no LucideIcon and keeps its own pen of
  // 2 units.
  for (auto* lucide : findChildren<LucideIcon*>()) lucide->setStrokeWidth(look.stroke);
  if (inputs_.wholeChartFits) {
    // The reason replaces each button's usual text, and no shortcut is given because the controls
    // do nothing in this state.
    const QString fits = QStringLiteral("Whole song fits on screen");
    setPillTooltip(toggle_, fits, {});
    setPillTooltip(slower_, fits, {});
    setPillTooltip(faster_, fits, {});
  } else {
    setPillTooltip(toggle_, inputs_.playing ? QStringLiteral("Pause autoscroll") : QStringLiteral("Autoscroll"),
                   QStringLiteral("A"));
    setPillTooltip(slower_, QStringLiteral("Slower"), QStringLiteral("<"));
    setPillTooltip(faster_, QStringLiteral("Faster"), QStringLiteral(">"));
  }
  update();
}

void AutoscrollTransportPill::paintEvent(QPaintEvent*) {
  const PillLook look = pillLookOf(inputs_, themeForPainting(this));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(paintOpacity());
  QPainterPath shape;
  // The half-pixel inset centres the 1 px border on pixel centres, so it stays crisp and inside
  // the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  painter.fillPath(shape, look.background);
  painter.setPen(QPen(look.border, 1));
  painter.drawPath(shape);
}

bool AutoscrollTransportPill::event(QEvent* event) {
  // A repaint alone would leave the buttons with the old theme's icon colour, so everything is
  // pushed again.
  if (event->type() == ScopeChangeEvent::type()) refresh();
  return QWidget::event(event);
}

AutoscrollPillSlot::AutoscrollPillSlot(AutoscrollPillInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("autoscroll-pill-slot"));
  setFixedSize(AutoscrollTransportPill::kWidth, AutoscrollTransportPill::kHeight);
  // The slot is an empty placeholder and lets the mouse through; the pill takes its clicks itself,
  // being no child of the slot.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&GlobalMenuController::instance(), &GlobalMenuController::changed, this, &AutoscrollPillSlot::sync);
}

// The pill is parented elsewhere, so the slot has to delete it. If it was destroyed earlier, the
// QPointer is null and the delete does nothing.
AutoscrollPillSlot::~AutoscrollPillSlot() { delete pill_; }

void AutoscrollPillSlot::setInputs(AutoscrollPillInputs inputs) {
  inputs_ = std::move(inputs);
  // Before the first show there is no pill yet; the stored inputs are then used when ensurePill()
  // makes it.
  if (pill_) pill_->setInputs(inputs_);
}

bool AutoscrollPillSlot::pillShown() const { return pill_ && pill_->isVisible(); }

void AutoscrollPillSlot::ensurePill() {
  // Keeps at most one live pill. Should it be destroyed from outside, the pointer turns null and
  // the next show builds another.
  if (pill_ || !window()) return;
  {
    // Made on the window, above the theme, until the overlay names this slot its owner.
    const BuildingFor building(this);
    pill_ = new AutoscrollTransportPill(inputs_, window());
  }
  OverlayLayer::of(this).add(pill_, OverlayLevel::popup, this);
  // Repeats the inputs so that refresh() runs again now that the slot is the owner, replacing the
  // colours resolved while the pill was still above the theme.
  pill_->setInputs(inputs_);
  if (Navigator* navigator = Navigator::of(this)) {
    connect(navigator, &Navigator::currentRouteChanged, this, &AutoscrollPillSlot::sync);
  }
}

// Watches every ancestor up to the window, because moving one of them shifts the slot within the
// window without a Move event for the slot itself.
void AutoscrollPillSlot::follow() {
  // Old filters go first, so former ancestors stop triggering sync() after a reparent. Entries
  // whose widget has died are null and skipped.
  for (const QPointer<QObject>& watched : watched_) {
    if (watched) watched->removeEventFilter(this);
  }
  watched_.clear();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
}

bool AutoscrollPillSlot::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // The pill must exist before sync(), which returns at once without one.
      ensurePill();
      follow();
      sync();
      break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize: sync(); break;
    case QEvent::ParentChange:
      follow();
      sync();
      break;
    default: break;
  }
  return QWidget::event(event);
}

bool AutoscrollPillSlot::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: sync(); break;
    default: break;
  }
  // Events are observed here and handed on, so the ancestors still handle them.
  return QWidget::eventFilter(watched, event);
}

// Safe to call at any time and as often as needed: it works out visibility and position afresh
// instead of tracking changes.
void AutoscrollPillSlot::sync() {
  if (!pill_) return;
  // isVisible() is also false when an ancestor is hidden, so the pill disappears together with the
  // screen around its slot.
  const bool shown = isVisible() && isRouteCurrent(this) && !GlobalMenuController::instance().isOpen();
  if (!shown) {
    pill_->hide();
    return;
  }
  // Gives the slot's corner in window coordinates: a slot at (10, 20) in a panel at (300, 0) puts
  // the pill at (310, 20).
  pill_->move(mapTo(window(), QPoint(0, 0)));
  pill_->show();
  // Raised on each sync so that siblings added or raised since then do not cover it.
  pill_->raise();
}

}  // namespace qv
