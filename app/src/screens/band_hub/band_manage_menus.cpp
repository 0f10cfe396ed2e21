/*
 * Builds the hub's two drop-down menus and the buttons that open them. The choices are first
 * worked out as plain data by bandManageMenuRows and manageMenuActions, then passed as HubMenuItem
 * values to openHubMenu, which makes a row widget for each and wraps its callback. A click reads
 * inputs_ afresh, but the buttons take their look and enabled state from the inputs once, in the
 * constructors.
 */
#include "screens/band_hub/band_manage_menus.h"

#include "core/background_task.h"
#include "keyboard/action.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/hub_menu_anchor.h"
#include "ui/control_paint.h"
#include "ui/email_preferences_dialog.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/launch_external_url.h"
#include "ui/popup_menu_surface.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/shortcut_menu_row.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kMenuRowHeight = 48;
constexpr int kMenuPadX = 16;
constexpr PopupMenuMetrics kHubMenuMetrics{.padY = 8, .radius = 4, .minWidth = 180, .maxWidth = 320};
constexpr int kIconButtonIcon = 20;
// 20 + 2 x 12: at least 44 by 44.
constexpr int kIconButtonPadding = 12;
constexpr int kManageTextSize = 11;
constexpr int kManageArrowSize = 16;

// One row: the label (in the error colour for a destructive row) and, when
// it has keys, the key caps at the right.
class HubMenuRowView final : public PopupMenuRow {
 public:
  // Either a plain label or a ShortcutMenuRow becomes content_, so that wantedWidth can measure
  // both kinds the same way. The theme is read once here, which fixes the row's colours while the
  // menu is open.
  HubMenuRowView(const HubMenuItem& item, std::function<void()> choose, QWidget* parent)
      : PopupMenuRow(std::move(choose), true, kMenuRowHeight, parent) {
    setAccessibleName(item.label);
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(kMenuPadX, 0, kMenuPadX, 0);
    const AppTheme& theme = themeForPainting(parent);
    const TextStyle style =
        theme.text.bodyMedium.withColor(item.destructive ? theme.scheme.error : theme.scheme.onSurface);
    if (item.keys.isEmpty()) {
      QLabel* label = plainLabel(item.label, this);
      // A wrapping label could report a narrower size hint than its single line, and wantedWidth
      // relies on that hint.
      label->setWordWrap(false);
      applyTextStyle(label, style);
      content_ = label;
    } else {
      content_ = new ShortcutMenuRow(item.label, item.keys, style, this);
    }
    // Without this the child would receive the clicks and hovers meant for the row.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fill->addWidget(content_);
  }

  // The content, both side paddings and one spare pixel: content 150 wide gives 150 + 32 + 1 =
  // 183.
  int wantedWidth() const override { return content_->sizeHint().width() + 2 * kMenuPadX + 1; }

 protected:
  // The child widget draws the whole content, so nothing is left to paint here.
  void paintContent(QPainter&, const ColorScheme&) override {}

 private:
  QWidget* content_;
};

// Opens `items` below `button` (or near the window's bottom centre when the
// button is the whole hub); the surface, named `name`.
QWidget* openHubMenu(QWidget* button, const std::vector<HubMenuItem>& items, const QString& name) {
  TagPopup popup = openTagPopup(button, {});
  CloseTagPopup close = popup.close;
  auto* surface = new PopupMenuSurface(popup.barrier, kHubMenuMetrics, close);
  surface->setObjectName(name);
  for (const HubMenuItem& item : items) {
    // The menu goes first, so that a choice opening a dialog finds the
    // window free.
    auto choose = [close, run = item.run, label = item.label] {
      close();
      // An item without a callback only closes the menu.
      if (run) runGuarded(u"hub menu choice "_s + label, run);
    };
    surface->addRow(new HubMenuRowView(item, std::move(choose), surface));
  }
  // A first position at the window's top left corner; placeMenuBelow then moves the surface to the
  // button.
  surface->placeAt(button->window(), button->window()->mapToGlobal(QPoint(0, 0)));
  detail::placeMenuBelow(surface, button);
  // Focus on the first row lets the keyboard work in the menu at once; the test keeps an empty
  // menu from reading a row that does not exist.
  if (!surface->rows().empty()) surface->rows().front()->setFocus(Qt::PopupFocusReason);
  return surface;
}

IconButton* threeDots(QWidget* parent) {
  auto* button = new IconButton(ViewIcon::moreVert, kIconButtonIcon, kIconButtonPadding, std::nullopt, parent);
  button->setMinimumSize(44, 44);
  watchTheme(button, [button](const AppTheme& t) { button->setForeground(t.scheme.onSurface); });
  return button;
}

// "Manage" in 11 px followed by a 16 px drop-down arrow.
class ManageWordButton final : public QAbstractButton {
 public:
  // The text set here is what sizeHint measures and paintEvent draws. WA_Hover makes Qt repaint
  // when the pointer enters or leaves, which the highlight in paintEvent depends on.
  explicit ManageWordButton(QWidget* parent) : QAbstractButton(parent) {
    setText(u"Manage"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
  }

  // Left margin 8, the word, gap 2, the arrow's box 16 and right margin 6, rounded up: a word of
  // 38.4 gives 70.4, so 71. These figures must match the offsets in paintEvent, or the arrow is
  // cut off or sits off its margin.
  QSize sizeHint() const override {
    const qreal word = QFontMetricsF(wordFont()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(8 + word + 2 + kManageArrowSize + 6)), 44};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    const QColor ink = isEnabled() ? s.primary : withAlpha(s.onSurface, 0.38);
    if (isEnabled() && (underMouse() || hasFocus() || isDown())) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(s.primary, isDown() ? 0.20 : 0.10));
      // Inset by 6 above and below, so at the hinted height of 44 the highlight is 32 high while
      // the whole 44 stays clickable.
      painter.drawRoundedRect(QRectF(rect()).adjusted(0, 6, 0, -6), 4, 4);
    }
    painter.setPen(ink);
    painter.setFont(wordFont());
    const qreal textWidth = QFontMetricsF(wordFont()).horizontalAdvance(text());
    // The extra pixel keeps the last letter whole if the drawn text comes out a fraction wider
    // than measured.
    painter.drawText(QRectF(8, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The drop-down arrow: a small triangle centred in its 16 px box.
    const QRectF box(8 + textWidth + 2, (height() - kManageArrowSize) / 2.0, kManageArrowSize, kManageArrowSize);
    QPainterPath arrow;
    // In the 16 px box the corners are at 4.67 and 11.33 across and 6.67 down, with the tip at 8
    // across and 10 down.
    arrow.moveTo(box.left() + 4.67, box.top() + 6.67);
    arrow.lineTo(box.right() - 4.67, box.top() + 6.67);
    arrow.lineTo(box.center().x(), box.top() + 10);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(arrow);
  }

 private:
  // Measuring and painting share this one font, so the hinted width fits the drawn word. The cast
  // is needed because sizeHint is const while themeForPainting is given a mutable widget; nothing
  // is changed through it.
  QFont wordFont() const {
    auto* self = const_cast<ManageWordButton*>(this);
    return themeForPainting(self).text.labelLarge.withSize(kManageTextSize).font(font());
  }
};

}  // namespace

// The logo rows depend on their callbacks being set, but rename and re-sync depend on flags, so a
// set flag with no callback gives a row that merely closes the menu. The last row has no
// condition, so the list is never empty.
std::vector<BandManageMenuRow> bandManageMenuRows(const BandManageMenuInputs& in) {
  std::vector<BandManageMenuRow> rows;
  if (in.onSetLogo) rows.push_back({BandManageAction::bandLogo, {u"Band logo..."_s, {}, false, in.onSetLogo}});
  if (in.onRemoveLogo)
    rows.push_back({BandManageAction::removeBandLogo, {u"Remove band logo"_s, {}, false, in.onRemoveLogo}});
  if (in.canRename) rows.push_back({BandManageAction::rename, {u"Rename this band..."_s, u"E"_s, false, in.onRename}});
  // Both conditions must hold: a local-only band gets no re-sync row even with canReSync set.
  if (!in.localOnly && in.canReSync)
    rows.push_back({BandManageAction::reSync, {u"Re-sync this band"_s, {}, false, in.onReSync}});
  QString removal = u"Delete this band..."_s;
  // goneUpstream is tested first, so a member of a band that is gone is offered its removal from
  // the device, not leaving it.
  if (in.goneUpstream)
    removal = u"Remove from this device..."_s;
  else if (in.memberDevice)
    removal = u"Leave this band..."_s;
  // All three wordings share one action and one callback; onDeleteOrLeave is not told which of
  // them was shown.
  rows.push_back({BandManageAction::deleteOrLeave, {removal, u"Delete"_s, true, in.onDeleteOrLeave}});
  return rows;
}

BandManageMenu::BandManageMenu(BandManageMenuInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), button_(threeDots(this)) {
  setObjectName(u"band-manage-menu"_s);
  button_->setObjectName(u"band-manage-menu-button"_s);
  auto* fill = new QHBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(button_);
  // busy is read only here and the class has no setter for its inputs, so a change of state needs
  // a new menu widget.
  button_->setEnabled(!inputs_.busy);
  QAbstractButton* button = button_;
  // The tooltip and the accessible name are set from one string, so the key hint appears in both
  // or in neither.
  new KeyboardHintsBuilder(button_, [button](bool) {
    const QString tip = withKeyHint(u"Band actions"_s, u"Shift+F10 or Menu"_s);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
  });
  connect(button_, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// The rows are worked out anew at each opening. Only their items go on; the action tag is not used
// for the menu itself.
QWidget* BandManageMenu::openMenu() {
  std::vector<HubMenuItem> items;
  for (BandManageMenuRow& row : bandManageMenuRows(inputs_)) items.push_back(std::move(row.item));
  return openHubMenu(button_, items, u"band-manage-menu-items"_s);
}

// Guests and accounts differ only in the first entry: upgrade for a guest, e-mail preferences for
// an account, then the same three.
std::vector<ManageAction> manageMenuActions(bool guest) {
  return {guest ? ManageAction::upgrade : ManageAction::emailPreferences, ManageAction::support, ManageAction::signOut,
          ManageAction::deleteAccount};
}

// With no default case the compiler can warn when a new action lacks a label; the return after the
// switch covers values outside the enum.
QString manageActionLabel(ManageAction action) {
  switch (action) {
    case ManageAction::upgrade: return u"Sign in to back up"_s;
    case ManageAction::emailPreferences: return u"Email preferences"_s;
    case ManageAction::support: return u"Support & feedback"_s;
    case ManageAction::signOut: return u"Sign out"_s;
    case ManageAction::deleteAccount: return u"Delete account"_s;
  }
  return {};
}

// button_ is chosen from inputs_.compact, so inputs_ must stay declared before button_ in the
// class: members are initialised in declaration order. The parameter has already been moved from
// by then and must not be read.
ManageMenu::ManageMenu(ManageMenuInputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      button_(inputs_.compact ? static_cast<QAbstractButton*>(threeDots(this)) : new ManageWordButton(this)) {
  setObjectName(u"account-manage-menu"_s);
  button_->setObjectName(u"account-manage-menu-button"_s);
  auto* fill = new QHBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(button_);
  button_->setEnabled(!inputs_.busy);
  setShortcutTooltip(button_, {.message = u"Manage account"_s});
  button_->setAccessibleName(u"Manage account"_s);
  connect(button_, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

QWidget* ManageMenu::openMenu() {
  std::vector<HubMenuItem> items;
  // The hub can be rebuilt while the menu is open, so each choice tests that this widget still
  // exists before it runs.
  QPointer<ManageMenu> self(this);
  for (ManageAction action : manageMenuActions(inputs_.guest)) {
    items.push_back({manageActionLabel(action), {}, false, [self, action] {
                       if (self) self->run(action);
                     }});
  }
  return openHubMenu(button_, items, u"account-manage-menu-items"_s);
}

// The upgrade callback gets the button as the widget to open below. The dialog and the support
// page are coroutines started detached on this widget; the other choices are plain callbacks, and
// an unset one is ignored.
void ManageMenu::run(ManageAction action) {
  switch (action) {
    case ManageAction::upgrade:
      if (inputs_.onUpgrade) inputs_.onUpgrade(button_);
      return;
    case ManageAction::emailPreferences:
      runDetached(this, u"account menu e-mail preferences"_s,
                  showEmailPreferencesDialog(
                      this, {.consentStore = inputs_.consentStore, .uid = inputs_.uid, .email = inputs_.email}));
      return;
    case ManageAction::support: runDetached(this, u"account menu support"_s, launchSupportFeedback(this)); return;
    case ManageAction::signOut:
      if (inputs_.onSignOut) inputs_.onSignOut();
      return;
    case ManageAction::deleteAccount:
      if (inputs_.onDeleteAccount) inputs_.onDeleteAccount();
      return;
  }
}

}  // namespace qv
