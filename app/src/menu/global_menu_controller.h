#pragma once

// The model of the one global menu: which screen it belongs to, whether it
// is open, its pinned controls and their revision, and the rows it shows.
// The overlay draws it; each screen's shortcut scope binds it.
//
// States of GlobalMenuController:
//
//   closed ──open / toggle (items builder bound, canOpen absent or true)──▶ open
//   open ──close / toggle / unbind(bound owner) / bind(other owner)──▶ closed
//
//   Every arrow emits changed() once; nothing else emits it. open while
//   open, close while closed, and bind or unbind that changes no state stay
//   silent. A binding survives closing.
//
// Thread: the UI thread, like everything here; no locks.

#include "keyboard/key_activator.h"
#include "ui/persistent_choice_list.h"
#include "ui/widgets/view_assets.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qv {

class OneShotTimer;
class OneShotTimers;

// The menu's sections, compared only for equality; the items of `app` are
// the tiles of the menu's footer.
enum class MenuSection { account, annotate, app, change, look, make, playback, share, view };

// Draws a custom glyph of `size` in `color` in place of an icon; the caller
// owns the widget it gives. nullptr means "no glyph here" (the icon stands
// in).
using MenuIconBuilder = std::function<QWidget*(qreal size, const QColor& color)>;

// The minus/plus stepper a menu row carries in place of its value text and
// key caps. An immutable value.
struct MenuStepperConfig {
  // The current value's text ("+2"); asked on every rebuild.
  std::function<QString()> valueLabel;
  // When present the stepper is shown disabled with this explanation.
  std::optional<QString> disabledReason;
  // Every value text the stepper can show, so that its width stays put.
  QStringList valueSamples;
  std::function<void()> onDecrement;
  std::function<void()> onIncrement;
  // Absent means allowed.
  std::function<bool()> canDecrementWhen;
  std::function<bool()> canIncrementWhen;
  QString decrementTooltip;
  QString incrementTooltip;
  QString decrementKeysLabel;
  QString incrementKeysLabel;
  // Keys that step the value while the menu is open, whatever is
  // highlighted.
  std::vector<KeyActivator> decrementActivators;
  std::vector<KeyActivator> incrementActivators;
  // Builds the view shown before the stepper (the caller owns it); empty
  // when none.
  std::function<QWidget*()> leading;

  // canDecrementWhen(), true when absent.
  bool canDecrement() const;
  // canIncrementWhen(), true when absent.
  bool canIncrement() const;
};

// One row or tile of the global menu. An immutable value.
struct GlobalMenuItem {
  // When present and answering false, the item gets no row; its keys still
  // work while the menu is open.
  std::function<bool()> visibleWhen;
  // Drawn as a tile beside the neighbouring compact items of its section.
  bool compact = false;
  // The on state of a toggle tile; none for items that are no toggles.
  std::optional<bool> isOn;
  // Drawn in the error colour (rows only).
  bool destructive = false;
  QString label;
  // The object name of the item's row or tile ("menu-footer-trash").
  std::optional<QString> key;
  // The caption under a tile; tiles fall back to `label`.
  std::optional<QString> shortLabel;
  // While the menu is open these keys select the item; empty when none.
  std::vector<KeyActivator> activators;
  std::optional<ViewIcon> icon;
  // Drawn instead of `icon` when it gives a glyph.
  MenuIconBuilder iconBuilder;
  // Key caps at the row's right end, and the shortcut of a tile's tooltip.
  std::optional<QString> keysLabel;
  // Shown at the row's right end before the key caps.
  std::optional<QString> valueText;
  // When set, selecting the row opens this choice list instead of running
  // `onSelected`; the row shows the current choice's glyph and label.
  std::optional<ChoiceListConfig> choices;
  // Runs the item; called by the overlay after the menu has closed, never
  // when the menu closes without this item being chosen.
  std::function<void()> onSelected;
  // A count badge on the glyph when 1 or more.
  std::optional<int> badgeCount;
  std::optional<MenuSection> section;
  std::optional<MenuStepperConfig> stepper;
};

// Gives the bound screen's rows, built afresh at every call.
using MenuItemsBuilder = std::function<std::vector<GlobalMenuItem>()>;
// Gives the controls pinned at the top of the open menu for a build context
// (the caller owns the widget), or nullptr for none.
using PinnedControlsBuilder = std::function<QWidget*(QWidget* context)>;

// The text "F2 or `": the keys that open the menu unless a screen gives its
// own.
QString defaultMenuKeysLabel();

// The process-wide controller of the global menu. Owns the callbacks it is
// bound with, never the owner; the owner is only compared (and forgotten,
// like an unbind, when it is destroyed while bound).
class GlobalMenuController : public QObject {
  Q_OBJECT
 public:
  enum class State { closed, open };

  ~GlobalMenuController() override;

  // The one controller of the process, created closed on first use.
  static GlobalMenuController& instance();
  // Back to a fresh process's state: unbound, closed, revision 0, invoked
  // rectangle none, system timers, no pending refresh. Silent (tests).
  void resetForTesting();
  // The timers of the end-of-frame pinned refresh; the system's by default.
  // Not owned; must outlive the controller's use of it.
  void useTimers(OneShotTimers& timers) { timers_ = &timers; }

  // Binds the menu to `owner`: closes the menu first (one changed()) when it
  // is open and `owner` is not the bound one, then stores everything, with
  // defaultMenuKeysLabel() when `menuKeysLabel` is none. Emits nothing
  // else; the latest call wins.
  void bind(QObject* owner, std::optional<QString> title, MenuItemsBuilder itemsBuilder, std::function<bool()> canOpen,
            std::optional<QString> menuKeysLabel = std::nullopt, PinnedControlsBuilder pinnedControlsBuilder = {});
  // Clears the binding when `owner` is the bound one (closing an open menu
  // and restoring the default keys label); otherwise nothing.
  void unbind(const QObject* owner);

  // Opens the menu unless it is open, no items builder is bound or canOpen
  // answers false.
  void open();
  // Closes an open menu; nothing when closed.
  void close();
  // close() when open, else open().
  void toggle();

  // The bound builder's rows, or an empty list when none is bound.
  std::vector<GlobalMenuItem> buildItems() const;
  // The pinned-controls builder's view for `context` (the caller owns it),
  // or nullptr when none is bound or it gives none.
  QWidget* buildPinnedControls(QWidget* context) const;
  bool hasPinnedControls() const { return bool(pinnedControlsBuilder_); }

  // Asks for one revision increment after the current frame, and only while
  // the menu is open, `owner` is the bound one, a pinned-controls builder is
  // bound and no refresh is pending already. A refresh still pending when
  // the menu closes or is rebound still raises the revision.
  void refreshPinnedControls(const QObject* owner);
  // Raises the revision by 1 at once while open; otherwise nothing.
  void bumpPinnedControlsRevision();

  State state() const { return isOpen_ ? State::open : State::closed; }
  bool isOpen() const { return isOpen_; }
  // The bound owner, or nullptr.
  const QObject* owner() const { return owner_.data(); }
  const std::optional<QString>& title() const { return title_; }
  const QString& menuKeysLabel() const { return menuKeysLabel_; }
  int pinnedControlsRevision() const { return pinnedControlsRevision_; }
  bool pinnedRefreshScheduled() const { return pinnedRefreshTimer_ != nullptr; }

  // While a chosen item's action runs, the rectangle of the row it was
  // chosen from (window coordinates, clipped to the window); none at all
  // other times. Actions that anchor a sheet read it.
  const std::optional<QRect>& invokedRowRect() const { return invokedRowRect_; }
  // For the overlay only, around an item's action.
  void setInvokedRowRect(std::optional<QRect> rect) { invokedRowRect_ = rect; }

 Q_SIGNALS:
  // The menu opened or closed (isOpen() tells which).
  void changed();
  // The pinned-controls revision rose; the open menu rebuilds its panel,
  // pinned strip and stepper rows.
  void pinnedControlsRevisionChanged(int revision);

 private:
  GlobalMenuController();
  void setOpen(bool open);
  // Clears the binding, then closes an open menu.
  void forgetOwner();
  void clearBinding();

  QPointer<QObject> owner_;
  QMetaObject::Connection ownerGone_;
  std::optional<QString> title_;
  QString menuKeysLabel_;
  MenuItemsBuilder itemsBuilder_;
  std::function<bool()> canOpen_;
  PinnedControlsBuilder pinnedControlsBuilder_;
  int pinnedControlsRevision_ = 0;
  std::unique_ptr<OneShotTimer> pinnedRefreshTimer_;
  bool isOpen_ = false;
  std::optional<QRect> invokedRowRect_;
  OneShotTimers* timers_;
};

}  // namespace qv
