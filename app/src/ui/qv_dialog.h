#pragma once

// QvDialog: the one frame of every dialog. The opener describes what the
// dialog holds (title, body, actions, keys, width class) and shows it with
// showDialogRoute (dialog_route.h); the frame lays it out floating, or
// full-screen in a narrow window, and gives every dialog the same keys: Esc
// cancels, the confirm key confirms, the buttons show their keys in their
// tooltips. The frame never closes itself: every button and key runs a
// callback of the opener, which closes the route with the typed result.
// Callbacks run inside runGuarded: one that throws logs a line and the
// dialog stays open.
//
// Thread: the UI thread.

#include "keyboard/dialog_confirm_key.h"
#include "keyboard/dialog_secondary_action.h"
#include "keyboard/one_shot_timers.h"

#include <QIcon>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace qv {

class DevicePixelAligned;
class DialogRoute;
struct DialogConfirmSpec;
class KeyboardDialogBindings;

// Width classes, each with an optional width in logical pixels.
enum class QvDialogWidth {
  intrinsic,   // none: the body keeps its own width
  hero,        // 280
  form,        // 420
  inviteWide,  // 648
  picker,      // 460
  wide,        // 560
  twoPane,     // 920
  shortcuts,   // 620
};

// The width of `width`, or none for intrinsic.
std::optional<int> widthOf(QvDialogWidth width);

enum class QvDialogTitleSize {
  standard,  // the theme's small headline
  compact,   // 18
};

enum class DialogActionsAlignment { start, center, end, spaceBetween };

// The description of a dialog; defaults as given. The dialog owns the
// widgets it is handed (content, confirmChild, footerLeading).
struct QvDialogSpec {
  // With hideTitle only the accessible name.
  QString title{};
  QWidget* content = nullptr;
  // Cancel or close button, and Esc unless onKeyboardCancel is given.
  std::function<void()> onCancel{};
  std::function<void()> onKeyboardCancel{};
  // Confirm button, and the confirm key unless onKeyboardConfirm is given.
  std::function<void()> onConfirm{};
  std::function<void()> onKeyboardConfirm{};
  // Without it: one close button, and the confirm key runs onConfirm when
  // given, else cancels.
  std::optional<QString> confirmLabel{};
  // Replaces the confirm label (a busy indicator).
  QWidget* confirmChild = nullptr;
  // While key hints are on: "Save (Ctrl+Enter)".
  bool confirmKeyHint = false;
  QIcon confirmIcon{};
  // Fixed once the dialog is built, as are consentDelay,
  // enterCancelsFinalStep and autofocus.
  DialogConfirmKey confirmKey = DialogConfirmKey::enter;
  std::optional<DialogSecondaryAction> secondaryAction{};
  // At the far left, always in the error colour.
  std::optional<DialogSecondaryAction> leadingAction{};
  // End when absent.
  std::optional<DialogActionsAlignment> actionsAlignment{};
  bool showCancel = true;
  std::optional<QString> cancelLabel{};
  std::optional<QString> cancelTooltip{};
  QString cancelShortcut = QStringLiteral("Esc");
  std::optional<QString> confirmTooltip{};
  // Applied to the confirm button after the frame's own style.
  std::function<void(QPushButton&)> confirmStyle{};
  // Confirm filled with the error colour, labelled in on-error.
  bool destructive = false;
  QvDialogWidth width = QvDialogWidth::form;
  // The surface is at most this wide and at least min(280, this).
  std::optional<qreal> maxWidth{};
  // The theme's dialog inset (12, 24) when absent.
  std::optional<QMarginsF> insetPadding{};
  // Told after layout, at most once per event-loop turn, whether the body
  // is taller than its space. Never after the dialog is gone.
  std::function<void(bool)> onOverflowChanged{};
  // Body and action row scroll together as one column.
  bool scrollable = false;
  QvDialogTitleSize titleSize = QvDialogTitleSize::standard;
  // Left of the actions, in a footer of its own.
  QWidget* footerLeading = nullptr;
  bool showScrollbar = true;
  // Full-screen while the window is narrower than 600.
  bool fullScreenOnNarrow = false;
  // False: cancel and close disabled, Esc does nothing, pops refused.
  bool canCancel = true;
  // Absent: true unless confirmKey is ctrlEnter.
  std::optional<bool> autofocus{};
  // consentY: how long after the opening Y starts to confirm.
  std::chrono::milliseconds consentDelay{0};
  // consentY: Enter and Ctrl+Enter cancel.
  bool enterCancelsFinalStep = false;
  bool hideTitle = false;
  bool flushContent = false;
  bool showActions = true;
  // The consent arming and the overflow report; nullptr for systemTimers().
  OneShotTimers* timers = nullptr;
};

// The two rectangles of the dialog footer in a width `w`.
struct DialogFooterLayout {
  bool stacked = false;
  QRectF leading;
  QRectF actions;
  qreal height = 0;
};

// Lays out the footer: stacked when the actions (as wide as they want, at
// most `w`) plus 462 exceed `w`, the leading view `w` wide above and the
// actions 8 below it, right-aligned; else the leading view 450 wide at the
// left and the actions at the right, each centred vertically.
// `leadingHeightFor` gives the leading view's height for a width. Pure.
DialogFooterLayout layoutDialogFooter(qreal w, QSizeF actions, const std::function<qreal(qreal)>& leadingHeightFor);

class QvDialog : public QWidget {
  Q_OBJECT
 public:
  explicit QvDialog(QvDialogSpec spec, QWidget* parent = nullptr);
  ~QvDialog() override;

  // Takes a new description in place: the actions, title and labels follow
  // it; the content and the focus stay. A null content or footer keeps the
  // current one; another one replaces it (the old one is deleted).
  void setSpec(QvDialogSpec spec);
  const QvDialogSpec& spec() const { return spec_; }

  // The width of `width` in the window of `context`: absent without one,
  // else at most the window width less 24, never below 0.
  static std::optional<int> resolvedWidth(const QWidget* context, QvDialogWidth width);
  // The window of `context` is narrower than 600.
  static bool showsFullScreen(const QWidget* context);

  // What the confirm key runs: onKeyboardConfirm, else onConfirm; without
  // both and without a confirm label it cancels; with a label, nothing.
  void confirm();
  // What Esc runs, when canCancel holds: onKeyboardCancel, else onCancel.
  void cancelFromKeyboard();

  bool isFullScreen() const { return fullScreen_; }
  // The floating surface, or the full-screen page.
  QWidget* surface() const { return surface_; }
  // The area the body (content and its padding) occupies in the surface.
  QWidget* body() const { return body_; }
  KeyboardDialogBindings* bindings() const { return bindings_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A close request of the dialog asks its route to pop, through the guard.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Builds on the first show or resize, when the dialog stands in its route
  // and reads the window's scopes.
  void ensureBuilt();
  // Gives the route the dialog stands in a pop guard that reads canCancel
  // as it is at the request (setSpec may change it).
  void guardRoutePops();
  void build();
  void buildFloating();
  void buildFullScreen();
  void buildActions(QWidget* parent, std::vector<QWidget*>& out);
  DialogConfirmSpec confirmSpec(bool barStyle);
  void layoutFloating();
  void scheduleOverflowReport();
  void watchOverflow(QScrollArea* area);

  QvDialogSpec spec_;
  QPointer<QWidget> content_;
  QPointer<QWidget> footerLeading_;
  KeyboardDialogBindings* bindings_ = nullptr;
  QWidget* formHost_ = nullptr;
  QWidget* form_ = nullptr;
  DevicePixelAligned* aligned_ = nullptr;
  QWidget* surface_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* actions_ = nullptr;
  QPointer<QWidget> initialFocus_;
  QPointer<DialogRoute> guardedRoute_;
  bool built_ = false;
  bool fullScreen_ = false;
  bool overflowPending_ = false;
  bool relayoutPending_ = false;
  std::unique_ptr<OneShotTimer> overflowTimer_;
};

}  // namespace qv
