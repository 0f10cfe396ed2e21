/*
 * Builds a dialog from its spec in one of two forms, a floating surface or a full page for narrow
 * windows, and switches between them as the window is resized. The form is thrown away and rebuilt
 * on each switch or new spec, while the content, the leading footer view and the key bindings live
 * on and move between forms. The first show or resize builds the form, since the choice depends on
 * the window's width. The floating form is measured and placed by hand in layoutFloating; the
 * full-screen one is left to Qt's layouts. Requests for a new layout or an overflow report are
 * gathered behind a pending flag, so a burst leads to one run.
 */
#include "ui/qv_dialog.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/chrome/chrome_icons.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/compact_dialog_padding.h"
#include "ui/dialog_route.h"
#include "ui/dialog_text.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/keyboard/dialog_actions.h"
#include "ui/keyboard/keyboard_dialog_bindings.h"
#include "ui/metrics/device_pixel_aligned.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kNarrowWindow = 600;
constexpr qreal kWindowMargin = 24;
constexpr qreal kMinSurfaceWidth = 280;
// The leading view's 450 plus 12, the least space left between it and the actions when they stand
// side by side.
constexpr qreal kFooterGap = 462;
constexpr qreal kFooterLeadingWidth = 450;
constexpr qreal kFooterSpacing = 8;
constexpr int kActionSpacing = 8;
constexpr QMarginsF kTitlePadding{16, 12, 16, 0};
constexpr int kBarHeight = 44;
constexpr int kFullScreenPadding = 16;
constexpr qreal kCompactTitleSize = 18;

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3.
int whole(qreal v) { return static_cast<int>(std::lround(v)); }

// The surface of the floating form (dialog background, radius, the dark
// themes' border) or the page of the full-screen form.
class DialogSurface : public QWidget {
 public:
  DialogSurface(bool rounded, QWidget* parent = nullptr) : QWidget(parent), rounded_(rounded) {
    setObjectName(u"dialog-surface"_s);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    const DialogLook& look = theme.looks.dialog;
    QPainter painter(this);
    painter.translate(alignedPaintShift(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour in the look means that it sets none; the theme's dialog colour is used
    // then.
    const QColor background = look.background.isValid() ? look.background : theme.colors.dialog;
    if (!rounded_) {
      painter.fillRect(rect(), background);
      return;
    }
    QRectF box = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(box, look.radius, look.radius);
    painter.fillPath(path, background);
    if (look.border) {
      const qreal w = look.border->width;
      QPainterPath edge;
      // Strokes are centred on their path, so half the border's width is taken off each side to
      // keep the whole line inside the surface.
      edge.addRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), look.radius, look.radius);
      painter.strokePath(edge, QPen(look.border->color, w));
    }
  }

 private:
  bool rounded_;
};

// The close button of the full-screen bar: the chrome's line cross.
class DialogCloseButton : public TopNavIconButton {
 public:
  DialogCloseButton(const QString& label, const QString& shortcut, QWidget* parent)
      : TopNavIconButton(label, shortcut, parent) {
    setObjectName(u"dialog-close"_s);
  }

 protected:
  void paintIcon(QPainter& painter, const QRectF& box) override {
    // An enabled cross takes the active colour even while the window is inactive.
    const QColor color = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    // The chrome's caption-sized cross, centred in the icon box.
    constexpr qreal kCross = 16;
    const QRectF cross(box.center() - QPointF(kCross / 2, kCross / 2), QSizeF(kCross, kCross));
    paintChromeIcon(painter, ChromeIcon::cross, cross, color);
  }
};

// Footer of a dialog with a leading view: see layoutDialogFooter.
class DialogFooter : public QWidget {
 public:
  DialogFooter(QWidget* leading, QWidget* actions, QWidget* parent)
      : QWidget(parent), leading_(leading), actions_(actions) {
    setObjectName(u"dialog-footer"_s);
    leading_->setParent(this);
    actions_->setParent(this);
    // setParent hides a widget, so both have to be shown again.
    leading_->show();
    actions_->show();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  // Uses the same layoutFor as resizeEvent, so the height asked for is the height the two parts
  // then fill.
  int heightForWidth(int w) const override { return whole(layoutFor(w).height); }
  QSize sizeHint() const override {
    const int w = std::max(width(), actions_->sizeHint().width());
    return {w, heightForWidth(w)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const DialogFooterLayout l = layoutFor(width());
    leading_->setGeometry(l.leading.toRect());
    actions_->setGeometry(l.actions.toRect());
  }

 private:
  // The actions' size hint is read at each call, so the footer can be made before its buttons are
  // added.
  DialogFooterLayout layoutFor(int w) const {
    return layoutDialogFooter(w, actions_->sizeHint(), [this](qreal width) -> qreal {
      const int iw = whole(width);
      return leading_->hasHeightForWidth() ? leading_->heightForWidth(iw) : leading_->sizeHint().height();
    });
  }
  QWidget* leading_;
  QWidget* actions_;
};

// Asks the widget for its height at `width` first, then its layout, and falls back on the size
// hint, which ignores `width`. A null widget takes no height, so callers can pass optional parts.
int naturalHeight(QWidget* w, int width) {
  if (!w) return 0;
  if (w->hasHeightForWidth()) return w->heightForWidth(width);
  if (w->layout() && w->layout()->hasHeightForWidth()) return w->layout()->totalHeightForWidth(width);
  return w->sizeHint().height();
}

// What a dialog's scroll view holds: one widget at its natural height for
// the width it gets (a scroll area would squeeze it to its minimum).
class ScrollBody : public QWidget {
 public:
  explicit ScrollBody(QWidget* inner) : inner_(inner) {
    inner_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return inner_ ? naturalHeight(inner_, w) : 0; }
  QSize sizeHint() const override { return inner_ ? inner_->sizeHint() : QSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (inner_) inner_->setGeometry(rect());
  }

 private:
  // Does not keep the widget alive: setSpec can delete the content while this body still stands,
  // and the pointer then reads null.
  QPointer<QWidget> inner_;
};

// A scroll view whose bar shows only while the body overflows, as the one
// scrollbar of the dialog.
QScrollArea* newScrollArea(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(u"dialog-scroll"_s);
  area->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width, so its text wraps instead of needing the horizontal
  // bar, which is off.
  area->setWidgetResizable(true);
  area->setFocusPolicy(Qt::NoFocus);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->viewport()->setAutoFillBackground(false);
  area->setAutoFillBackground(false);
  return area;
}

// Puts `inner` in `area`, on the surface's own background.
void setScrollBody(QScrollArea* area, QWidget* inner) {
  auto* body = new ScrollBody(inner);
  // setWidget takes ownership of the body and turns its background fill on, so the fill can only
  // be turned off after this call.
  area->setWidget(body);
  // The viewport's base roles would give the body the colours of a field.
  body->setAutoFillBackground(false);
  body->setBackgroundRole(QPalette::Window);
  body->setForegroundRole(QPalette::WindowText);
}

QMargins rounded(const QMarginsF& m) { return {whole(m.left()), whole(m.top()), whole(m.right()), whole(m.bottom())}; }

// Alignment is done with stretches: `end` puts one before the items, `center` one on each side,
// and `spaceBetween` one between each pair, so two buttons go to opposite edges.
void addAligned(QHBoxLayout* row, const std::vector<QWidget*>& items, DialogActionsAlignment alignment) {
  const bool before = alignment == DialogActionsAlignment::end || alignment == DialogActionsAlignment::center;
  const bool after = alignment == DialogActionsAlignment::start || alignment == DialogActionsAlignment::center;
  if (before) row->addStretch(1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (alignment == DialogActionsAlignment::spaceBetween && i > 0) row->addStretch(1);
    row->addWidget(items[i]);
  }
  if (after) row->addStretch(1);
}

// The widgets under `root` (itself included) that Tab visits, in their
// focus-chain order.
std::vector<QWidget*> tabStops(QWidget* root) {
  std::vector<QWidget*> out;
  if (!root) return out;
  QWidget* w = root;
  // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
  // `root`; widgets outside `root` are passed over.
  do {
    if ((w == root || root->isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus)) out.push_back(w);
    w = w->nextInFocusChain();
  } while (w != root);
  return out;
}

// Tab visits the groups in order: reparenting moves widgets in the focus
// chain, so the order is set once the form stands.
void orderTabStops(std::initializer_list<QWidget*> groups) {
  QWidget* previous = nullptr;
  std::vector<QWidget*> placed;
  for (QWidget* group : groups) {
    // The list is complete before setTabOrder starts to change the chain it was read from.
    for (QWidget* w : tabStops(group)) {
      // A widget that lies in two groups keeps its place in the first. A null group adds nothing.
      if (std::find(placed.begin(), placed.end(), w) != placed.end()) continue;
      if (previous) QWidget::setTabOrder(previous, w);
      placed.push_back(w);
      previous = w;
    }
  }
}

}  // namespace

// The body's width without its padding; no value means that the width is measured from the
// content.
std::optional<int> widthOf(QvDialogWidth width) {
  switch (width) {
    case QvDialogWidth::intrinsic: return std::nullopt;
    case QvDialogWidth::hero: return 280;
    case QvDialogWidth::form: return 420;
    case QvDialogWidth::inviteWide: return 648;
    case QvDialogWidth::picker: return 460;
    case QvDialogWidth::wide: return 560;
    case QvDialogWidth::twoPane: return 920;
    case QvDialogWidth::shortcuts: return 620;
  }
  return std::nullopt;
}

// Places the leading view and the actions side by side, or stacked when the actions plus 462
// exceed `w`. Take actions of 200 by 40. At 920, 662 fits: with a leading height of 60 the footer
// is 60 high and the actions sit at x 720, y 10. At 600 they stack: with a leading height of 40
// the actions start at y 48 and the footer is 88 high.
DialogFooterLayout layoutDialogFooter(qreal w, QSizeF actions, const std::function<qreal(qreal)>& leadingHeightFor) {
  DialogFooterLayout out;
  // Actions wider than the footer are cut to it, so their left edge never becomes negative.
  const QSizeF a(std::min(actions.width(), w), actions.height());
  out.stacked = a.width() + kFooterGap > w;
  if (out.stacked) {
    const qreal lh = leadingHeightFor(w);
    out.leading = QRectF(0, 0, w, lh);
    out.actions = QRectF(w - a.width(), lh + kFooterSpacing, a.width(), a.height());
    out.height = lh + kFooterSpacing + a.height();
  } else {
    const qreal lh = leadingHeightFor(kFooterLeadingWidth);
    out.height = std::max(lh, a.height());
    out.leading = QRectF(0, (out.height - lh) / 2, kFooterLeadingWidth, lh);
    out.actions = QRectF(w - a.width(), (out.height - a.height()) / 2, a.width(), a.height());
  }
  return out;
}

std::optional<int> QvDialog::resolvedWidth(const QWidget* context, QvDialogWidth width) {
  const std::optional<int> w = widthOf(width);
  if (!w) return std::nullopt;
  const int window = context->window()->width();
  // The window's margin limits the fixed width: 420 stays 420 in a 1000-wide window and becomes
  // 376 in a 400-wide one.
  return std::max(0, std::min(*w, window - static_cast<int>(kWindowMargin)));
}

// A window of 599 gets the full page, one of 600 the floating surface.
bool QvDialog::showsFullScreen(const QWidget* context) { return context->window()->width() < kNarrowWindow; }

QvDialog::QvDialog(QvDialogSpec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
  setObjectName(u"QvDialog"_s);
  markDialogBarrierArea(this);
  // This choice and the other key settings are handed to the bindings once, here, which is why
  // setSpec keeps their old values.
  const bool ctrlEnter = spec_.confirmKey == DialogConfirmKey::ctrlEnter;
  KeyboardDialogOptions options{
      .onCancel = [this] { cancelFromKeyboard(); },
      .onConfirm = [this] { confirm(); },
      .plainEnterConfirms = !ctrlEnter,
      .consentY = spec_.confirmKey == DialogConfirmKey::consentY,
      .armDelay = spec_.consentDelay,
      .autofocus = spec_.autofocus.value_or(!ctrlEnter),
      .enterCancels = spec_.enterCancelsFinalStep,
      .timers = spec_.timers,
  };
  // Stays for the dialog's whole life as the parent of each form, so the bindings around it
  // survive a rebuild.
  formHost_ = new QWidget;
  markDialogBarrierArea(formHost_);
  auto* hostLayout = new QVBoxLayout(formHost_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  bindings_ = new KeyboardDialogBindings(std::move(options), formHost_, this);
  markDialogBarrierArea(bindings_);
  // Focus given to the dialog goes to the bindings.
  setFocusProxy(bindings_);
  content_ = spec_.content;
  footerLeading_ = spec_.footerLeading;
  // The widget the content focused before the dialog stood anywhere takes
  // the focus when the dialog first shows.
  if (content_) initialFocus_ = content_->focusWidget();
  // Lets eventFilter see the layout requests by which the content reports a new size.
  if (content_) content_->installEventFilter(this);
  setAccessibleName(spec_.title);
}

void QvDialog::ensureBuilt() {
  if (built_) return;
  // Set before building, so an event that build() sets off cannot start a second build.
  built_ = true;
  fullScreen_ = spec_.fullScreenOnNarrow && showsFullScreen(this);
  build();
}

// Adds one guard per route, however often the dialog is shown. The guard reads canCancel when a
// pop is tried, so a later spec counts, and it lets the pop through once the dialog is gone.
void QvDialog::guardRoutePops() {
  auto* route = qobject_cast<DialogRoute*>(parentWidget());
  if (!route || route == guardedRoute_) return;
  guardedRoute_ = route;
  route->addPopGuard([dialog = QPointer<QvDialog>(this)] { return !dialog || dialog->spec_.canCancel; });
}

void QvDialog::closeEvent(QCloseEvent* event) {
  if (!guardedRoute_) {
    QWidget::closeEvent(event);
    return;
  }
  // A dialog on a route never closes by itself: the event is refused and the route is asked to
  // pop, which puts canCancel in force for this way of closing too.
  event->ignore();
  guardedRoute_->requestPop();
}

void QvDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  guardRoutePops();
  ensureBuilt();
  if (!initialFocus_) return;
  QWidget* focus = QApplication::focusWidget();
  // A focus already resting on some other widget inside the dialog is left alone. The bindings do
  // not count as such a widget, so the content's choice wins over them.
  if (focus != initialFocus_ && !(focus && focus != bindings_ && isAncestorOf(focus))) {
    initialFocus_->setFocus(Qt::OtherFocusReason);
  }
  // Cleared so that showing the dialog again does not move the focus back.
  initialFocus_ = nullptr;
}

QvDialog::~QvDialog() = default;

// Replaces the spec of a live dialog and rebuilds the form if there is one. The confirm key,
// consent delay, enter-cancels and autofocus settings stay as they were, because the bindings were
// made with them.
void QvDialog::setSpec(QvDialogSpec spec) {
  QWidget* oldContent = content_;
  QWidget* oldFooter = footerLeading_;
  const DialogConfirmKey key = spec_.confirmKey;
  const auto delay = spec_.consentDelay;
  const bool enterCancels = spec_.enterCancelsFinalStep;
  const auto autofocus = spec_.autofocus;
  spec_ = std::move(spec);
  spec_.confirmKey = key;
  spec_.consentDelay = delay;
  spec_.enterCancelsFinalStep = enterCancels;
  spec_.autofocus = autofocus;
  // Null or the same widget keeps the present content. A different one deletes the old content, so
  // the caller must not use that pointer afterwards.
  if (spec_.content && spec_.content != oldContent) {
    delete oldContent;
    content_ = spec_.content;
    content_->installEventFilter(this);
  }
  if (spec_.footerLeading && spec_.footerLeading != oldFooter) {
    delete oldFooter;
    footerLeading_ = spec_.footerLeading;
  }
  setAccessibleName(spec_.title);
  if (built_) build();
  scheduleOverflowReport();
}

void QvDialog::confirm() {
  // An action meant for the keyboard goes before the button's own.
  const auto& run = spec_.onKeyboardConfirm ? spec_.onKeyboardConfirm : spec_.onConfirm;
  if (run) {
    runGuarded(u"dialog confirm"_s, run);
  } else if (!spec_.confirmLabel) {
    // Without a confirm button the confirm key dismisses the dialog. With a button but no action
    // it does nothing.
    cancelFromKeyboard();
  }
}

void QvDialog::cancelFromKeyboard() {
  if (!spec_.canCancel) return;
  const auto& run = spec_.onKeyboardCancel ? spec_.onKeyboardCancel : spec_.onCancel;
  if (run) runGuarded(u"dialog cancel"_s, run);
}

void QvDialog::build() {
  // The content and the footer outlive the forms: they move, never rebuilt.
  QWidget* focus = QApplication::focusWidget();
  // Noted before anything moves, because hiding and reparenting take the focus away from the
  // widget that has it.
  const bool focusInContent = focus && content_ && (focus == content_ || content_->isAncestorOf(focus));
  const bool focusInDialog = focus && isAncestorOf(focus);
  // Taken out of the old form first: deleting the form would delete them with it.
  if (content_) content_->setParent(this);
  if (footerLeading_) footerLeading_->setParent(this);
  if (content_) content_->hide();
  if (footerLeading_) footerLeading_->hide();
  delete form_;
  // These all pointed into the deleted form. Each form sets only the ones it has, so null later
  // tells layoutFloating that a part is missing.
  form_ = nullptr;
  aligned_ = nullptr;
  surface_ = nullptr;
  title_ = nullptr;
  body_ = nullptr;
  scroll_ = nullptr;
  actions_ = nullptr;
  if (fullScreen_) {
    buildFullScreen();
  } else {
    buildFloating();
  }
  formHost_->layout()->addWidget(form_);
  form_->show();
  if (fullScreen_) {
    orderTabStops({form_->findChild<QWidget*>(u"dialog-bar"_s), content_});
  } else {
    orderTabStops({content_, footerLeading_, actions_});
  }
  if (content_) content_->show();
  if (footerLeading_) footerLeading_->show();
  if (focusInContent) {
    // The focused widget moved along with the content, so it still exists and gets the focus back.
    focus->setFocus(Qt::OtherFocusReason);
  } else if (focusInDialog) {
    // The focus was outside the content, perhaps on a button deleted with the old form, so the old
    // pointer is not used.
    bindings_->setFocus(Qt::OtherFocusReason);
  }
  if (!fullScreen_) layoutFloating();
}

void QvDialog::buildActions(QWidget* parent, std::vector<QWidget*>& out) {
  auto onCancel = [this] {
    if (spec_.onCancel) spec_.onCancel();
  };
  if (!spec_.confirmLabel) {
    // With nothing else to choose the sole button reads "Close"; beside a secondary action it
    // reads "Cancel".
    const QString label = spec_.cancelLabel.value_or(spec_.secondaryAction ? u"Cancel"_s : u"Close"_s);
    out.push_back(dialogCancelAction({.label = label,
                                      .onCancel = spec_.canCancel ? std::function<void()>(onCancel) : nullptr,
                                      .keyLabel = spec_.cancelShortcut,
                                      .tooltip = spec_.cancelTooltip.value_or(QString())},
                                     parent));
    if (spec_.secondaryAction) out.push_back(dialogSecondaryAction(*spec_.secondaryAction, parent));
    return;
  }
  DialogActionsSpec actions;
  actions.cancel = {.label = spec_.cancelLabel.value_or(u"Cancel"_s),
                    .onCancel = spec_.canCancel ? std::function<void()>(onCancel) : nullptr,
                    .keyLabel = spec_.cancelShortcut,
                    .tooltip = spec_.cancelTooltip.value_or(QString())};
  actions.confirm = confirmSpec(false);
  actions.leading = spec_.leadingAction;
  actions.trailing = spec_.secondaryAction;
  actions.showCancel = spec_.showCancel;
  out = dialogActions(actions, parent);
}

DialogConfirmSpec QvDialog::confirmSpec(bool barStyle) {
  // The style paints a destructive button from the theme current at each
  // paint, so a theme change reaches an open dialog.
  auto style = [destructive = spec_.destructive, merged = spec_.confirmStyle, barStyle](QPushButton& button) {
    button.setObjectName(u"dialog-confirm"_s);
    if (barStyle) button.setMinimumHeight(40);
    if (destructive) button.setProperty("destructive", true);
    // Runs last, so the caller's style can override the name, height and property set above.
    if (merged) merged(button);
  };
  DialogConfirmSpec confirm{.child = spec_.confirmChild,
                            .icon = spec_.confirmIcon,
                            .key = spec_.confirmKey,
                            .label = spec_.confirmLabel.value_or(QString()),
                            .style = style,
                            .tooltip = spec_.confirmTooltip.value_or(QString()),
                            .onConfirm = spec_.onConfirm,
                            .showKeyHint = spec_.confirmKeyHint};
  // The button takes the child; a new description hands a new one.
  spec_.confirmChild = nullptr;
  return confirm;
}

// Makes the floating form in one of two shapes. A scrollable dialog puts the body and the action
// row into one scrolling column. Otherwise the action row stays fixed below a body that may scroll
// by itself. The parts get their geometry later, from layoutFloating.
void QvDialog::buildFloating() {
  const AppTheme& theme = themeForPainting(this);
  form_ = new QWidget(formHost_);
  markDialogBarrierArea(form_);
  aligned_ = new DevicePixelAligned(form_);
  markDialogBarrierArea(aligned_);
  surface_ = new DialogSurface(true);
  aligned_->setChild(surface_);
  aligned_->setTarget(surface_);
  if (!spec_.hideTitle) {
    title_ = plainLabel(spec_.title, surface_);
    title_->setObjectName(u"dialog-title"_s);
    title_->setContentsMargins(rounded(kTitlePadding));
    const TextStyle style = spec_.titleSize == QvDialogTitleSize::compact
                                ? theme.text.headlineSmall.withSize(kCompactTitleSize)
                                : theme.text.headlineSmall;
    applyTextStyle(title_, style);
  }
  QMarginsF padding = (spec_.flushContent || spec_.scrollable) ? QMarginsF() : compactDialogContentPadding();
  std::vector<QWidget*> actionList;
  if (spec_.scrollable) {
    // One column: the padded body, then the action row, scrolling together.
    const qreal c = std::clamp(textScaleOf(this).factor - 1.0, 0.0, 1.0);
    // Larger text narrows the side padding: at a scale of 1.5, d is 2/3 and a padding of 24
    // becomes 16; from 2 upwards it is 1/3, giving 8. At 1 or below nothing changes.
    const qreal d = 1 - 2 * c / 3;
    QMarginsF scaled = spec_.flushContent ? QMarginsF() : compactDialogContentPadding();
    scaled.setLeft(scaled.left() * d);
    scaled.setRight(scaled.right() * d);
    // The top padding shrinks only when no title stands above the body.
    if (spec_.hideTitle) scaled.setTop(scaled.top() * d);
    scroll_ = newScrollArea(surface_);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    body_ = new QWidget(column);
    body_->setObjectName(u"dialog-body"_s);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(scaled.toMargins());
    if (content_) bodyLayout->addWidget(content_);
    columnLayout->addWidget(body_);
    if (spec_.showActions) {
      auto* row = new QWidget(column);
      row->setObjectName(u"dialog-actions"_s);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setSpacing(kActionSpacing);
      rowLayout->setContentsMargins(rounded(theme.looks.dialog.actionsPadding));
      buildActions(row, actionList);
      // A leading action forces the row apart, whatever alignment the spec asks for.
      addAligned(rowLayout, actionList,
                 spec_.leadingAction ? DialogActionsAlignment::spaceBetween
                                     : spec_.actionsAlignment.value_or(DialogActionsAlignment::end));
      columnLayout->addWidget(row);
    }
    setScrollBody(scroll_, column);
    watchOverflow(scroll_);
    // actions_ stays null here: the row belongs to the scrolled column, and layoutFloating must
    // not measure or place it a second time.
    return;
  }
  body_ = new QWidget(surface_);
  body_->setObjectName(u"dialog-body"_s);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(padding.toMargins());
  if (spec_.showScrollbar) {
    scroll_ = newScrollArea(body_);
    if (content_) setScrollBody(scroll_, content_);
    bodyLayout->addWidget(scroll_);
    watchOverflow(scroll_);
  } else if (content_) {
    // Without a scroll view the content has to fit whatever height the body gets, even when the
    // window is too low for it.
    bodyLayout->addWidget(content_);
  }
  // actions_ stays null, which layoutFloating counts as a height of 0.
  if (!spec_.showActions) return;
  auto* row = new QWidget(surface_);
  row->setObjectName(u"dialog-actions"_s);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setSpacing(kActionSpacing);
  rowLayout->setContentsMargins(rounded(theme.looks.dialog.actionsPadding));
  if (footerLeading_) {
    // The leading view joins the focus chain before the buttons exist, so
    // Tab goes body, leading view, actions.
    auto* buttons = new QWidget;
    rowLayout->addWidget(new DialogFooter(footerLeading_, buttons, row));
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(kActionSpacing);
    buildActions(buttons, actionList);
    // Beside a leading view the buttons keep to the right end; the spec's alignment is not read.
    addAligned(buttonsLayout, actionList, DialogActionsAlignment::end);
  } else {
    buildActions(row, actionList);
    addAligned(rowLayout, actionList,
               spec_.leadingAction ? DialogActionsAlignment::spaceBetween
                                   : spec_.actionsAlignment.value_or(DialogActionsAlignment::end));
  }
  actions_ = row;
}

// Makes the page form: a fixed bar with the close button, the title and any confirm button, above
// a body that scrolls. Qt's layouts size it, so aligned_, title_ and actions_ stay null and
// layoutFloating returns early.
void QvDialog::buildFullScreen() {
  const AppTheme& theme = themeForPainting(this);
  form_ = new DialogSurface(false, formHost_);
  surface_ = form_;
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(form_);
  bar->setObjectName(u"dialog-bar"_s);
  bar->setFixedHeight(kBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 4, 0);
  barLayout->setSpacing(8);
  // The window-caption inset is zero wide on this platform: the bar starts
  // with the close button.
  const QString closeLabel = spec_.cancelTooltip.value_or(spec_.cancelLabel.value_or(u"Cancel"_s));
  auto* close = new DialogCloseButton(closeLabel, spec_.cancelShortcut, bar);
  close->setEnabled(spec_.canCancel);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (spec_.onCancel) runGuarded(u"dialog close"_s, spec_.onCancel);
  });
  barLayout->addWidget(close);
  auto* title = new DialogElidedLabel(spec_.title, bar);
  // An ignored width keeps a long title from widening the bar; it takes the space the buttons
  // leave.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setObjectName(u"dialog-title"_s);
  applyTextStyle(title, spec_.titleSize == QvDialogTitleSize::compact
                            ? theme.text.titleLarge.withSize(kCompactTitleSize)
                            : theme.text.titleLarge);
  barLayout->addWidget(title, 1);
  if (spec_.confirmLabel) {
    if (spec_.secondaryAction) barLayout->addWidget(dialogSecondaryAction(*spec_.secondaryAction, bar));
    QPushButton* confirm = dialogConfirmAction(confirmSpec(true), bar);
    // A style sheet would give the button the application's palette, so the
    // 12 of horizontal padding goes on its minimum width.
    confirm->setMinimumWidth(confirm->fontMetrics().horizontalAdvance(confirm->text()) + 24);
    barLayout->addWidget(confirm);
  }
  column->addWidget(bar);
  scroll_ = newScrollArea(form_);
  body_ = new QWidget;
  body_->setObjectName(u"dialog-body"_s);
  auto* bodyLayout = new QVBoxLayout(body_);
  const int pad = spec_.flushContent ? 0 : kFullScreenPadding;
  bodyLayout->setContentsMargins(pad, pad, pad, pad);
  if (content_) bodyLayout->addWidget(content_);
  // Takes up the spare height, so short content stays at the top of the page.
  bodyLayout->addStretch(1);
  setScrollBody(scroll_, body_);
  column->addWidget(scroll_, 1);
}

// Sizes and centres the floating surface by hand, first the width and then the heights that follow
// from it. Needs a form built by buildFloating and does nothing in full screen.
void QvDialog::layoutFloating() {
  if (fullScreen_ || !surface_) return;
  const AppTheme& theme = themeForPainting(this);
  const QMarginsF inset = spec_.insetPadding.value_or(theme.looks.dialog.insetPadding);
  const QRectF area = QRectF(rect()).marginsRemoved(inset);
  // Insets larger than the dialog would give a negative size, so both directions stop at 0.
  const qreal availW = std::max<qreal>(0, area.width());
  const qreal availH = std::max<qreal>(0, area.height());
  const QMargins pad = body_->layout() ? body_->layout()->contentsMargins() : QMargins();
  const std::optional<int> resolved = resolvedWidth(this, spec_.width);

  // Width: the resolved body width with its padding, or what the body and
  // the actions ask for; then the maxWidth bounds, then the window.
  qreal w = 0;
  if (resolved) {
    // A body of 420 with 24 of padding on each side makes a surface 468 wide.
    w = *resolved + pad.left() + pad.right();
  } else {
    const int contentW = content_ ? content_->sizeHint().width() : 0;
    w = contentW + pad.left() + pad.right();
    if (actions_) w = std::max<qreal>(w, actions_->sizeHint().width());
  }
  if (spec_.maxWidth) {
    // A maxWidth below 280 lowers the minimum too: 200 gives bounds of 200 and 200. std::clamp
    // requires that the lower bound not exceed the upper.
    w = std::clamp(w, std::min(kMinSurfaceWidth, *spec_.maxWidth), *spec_.maxWidth);
  } else {
    w = std::max(w, kMinSurfaceWidth);
  }
  // Applied last, so in a narrow window the surface may fall below its minimum of 280.
  w = std::min(w, availW);
  const int sw = whole(w);

  const int titleH = title_ ? naturalHeight(title_, sw) : 0;
  const int actionsH = actions_ ? naturalHeight(actions_, sw) : 0;
  int bodyNatural = 0;
  if (spec_.scrollable) {
    // The column already includes the padding and the action row, so it is measured at the full
    // surface width.
    bodyNatural = naturalHeight(scroll_->widget(), sw);
  } else {
    const int innerW = sw - pad.left() - pad.right();
    // The content wraps inside the padding, so its height is taken at the inner width and the
    // padding added back.
    bodyNatural = pad.top() + pad.bottom() + naturalHeight(content_, std::max(0, innerW));
  }
  const int sh = std::min(titleH + bodyNatural + actionsH, whole(availH));
  // When space is short the body gives way, not the title or the actions: 40 + 500 + 60 in 480
  // leaves the body 380.
  const int bodyH = std::max(0, sh - titleH - actionsH);
  // A bar shown once, while an earlier layout was narrower, narrows the
  // body, which then wraps taller and keeps the bar: a body that fits gets
  // none.
  if (scroll_)
    scroll_->setVerticalScrollBarPolicy(titleH + bodyNatural + actionsH <= whole(availH) ? Qt::ScrollBarAlwaysOff
                                                                                         : Qt::ScrollBarAsNeeded);

  surface_->resize(sw, sh);
  aligned_->resize(sw, sh);
  // Centred in the area inside the insets, so uneven insets move the surface off the window's
  // centre.
  aligned_->move(whole(area.left() + (availW - sw) / 2), whole(area.top() + (availH - sh) / 2));
  aligned_->setPixelRatio(devicePixelRatioF());
  aligned_->setAncestorSize(window()->size());
  int y = 0;
  if (title_) {
    title_->setGeometry(0, 0, sw, titleH);
    y += titleH;
  }
  if (spec_.scrollable) {
    scroll_->setGeometry(0, y, sw, bodyH);
  } else {
    body_->setGeometry(0, y, sw, bodyH);
  }
  y += bodyH;
  if (actions_) actions_->setGeometry(0, y, sw, actionsH);
  aligned_->show();
  surface_->show();
}

// Keeps the bindings as large as the dialog, swaps the form when the window crosses the narrow
// limit, then lays out again. The first resize may arrive before the first show, and then it
// builds the form.
void QvDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  bindings_->setGeometry(rect());
  if (!built_) {
    ensureBuilt();
    layoutFloating();
    scheduleOverflowReport();
    return;
  }
  const bool full = spec_.fullScreenOnNarrow && showsFullScreen(this);
  if (full != fullScreen_) {
    // Set before build(), which reads it to choose the form.
    fullScreen_ = full;
    build();
  }
  layoutFloating();
  scheduleOverflowReport();
}

bool QvDialog::eventFilter(QObject* watched, QEvent* event) {
  // Content that grows or shrinks after the opening (a message shown under
  // a field) resizes the floating surface once its layout has settled.
  if (watched == content_ && event->type() == QEvent::LayoutRequest && built_ && !fullScreen_ && !relayoutPending_) {
    // One queued layout serves all requests that arrive before it runs.
    relayoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the layout, so a request that the layout itself causes can queue
          // another run.
          relayoutPending_ = false;
          layoutFloating();
        },
        Qt::QueuedConnection);
  }
  // The base returns false, so the content still handles the request itself.
  return QWidget::eventFilter(watched, event);
}

void QvDialog::watchOverflow(QScrollArea* area) {
  // The range changes when either the body or the viewport changes height, which covers content
  // that grows as well as a window that shrinks.
  connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleOverflowReport(); });
}

// Reports later, from a zero-delay timer, whether the body overflows. Calls made while a report is
// pending are dropped, since the pending one reads the scroll bar only when it runs. A full-screen
// form schedules none.
void QvDialog::scheduleOverflowReport() {
  if (!spec_.onOverflowChanged || fullScreen_ || overflowPending_) return;
  overflowPending_ = true;
  OneShotTimers& timers = spec_.timers ? *spec_.timers : systemTimers();
  overflowTimer_ = timers.start(std::chrono::milliseconds(0), [this] {
    overflowPending_ = false;
    // Checked again because a new spec may have removed the scroll view or the callback since the
    // timer was started.
    if (!scroll_ || !spec_.onOverflowChanged) return;
    // The bar's maximum is the height that does not fit: a 500-high body in a 380-high view gives
    // 120, one that fits gives 0.
    const bool overflows = scroll_->verticalScrollBar()->maximum() > 0;
    // Runs even when the answer is the same as last time, so the callback has to cope with
    // repeats.
    runGuarded(u"dialog overflow report"_s, [this, overflows] { spec_.onOverflowChanged(overflows); });
  });
}

}  // namespace qv
