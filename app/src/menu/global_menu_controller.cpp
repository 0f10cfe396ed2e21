/*
 * Keeps which screen currently supplies the menu and whether the menu is open. A screen binds its
 * builders under an owner object; open() needs an items builder and the consent of canOpen_ if
 * there is one, and setOpen() emits changed(). The binding goes when its owner unbinds or is
 * destroyed, or when another replaces it. Pinned controls are refreshed by raising a revision
 * number, which is signalled only while the menu is open.
 */
#include "menu/global_menu_controller.h"

#include "core/process_state.h"
#include "keyboard/one_shot_timers.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The end-of-frame pinned refresh: the next turn of the loop, after the
// frame being built has been drawn.
constexpr std::chrono::milliseconds kPinnedRefreshDelay{0};

const ProcessStateReset resetController([] { GlobalMenuController::instance().resetForTesting(); });

}  // namespace

bool MenuStepperConfig::canDecrement() const { return !canDecrementWhen || canDecrementWhen(); }

bool MenuStepperConfig::canIncrement() const { return !canIncrementWhen || canIncrementWhen(); }

QString defaultMenuKeysLabel() { return u"F2 or `"_s; }

GlobalMenuController::GlobalMenuController() : menuKeysLabel_(defaultMenuKeysLabel()), timers_(&systemTimers()) {}

GlobalMenuController::~GlobalMenuController() = default;

GlobalMenuController& GlobalMenuController::instance() {
  static GlobalMenuController controller;
  return controller;
}

void GlobalMenuController::resetForTesting() {
  clearBinding();
  // Set directly rather than through close(), so a reset emits no changed().
  isOpen_ = false;
  pinnedControlsRevision_ = 0;
  pinnedRefreshTimer_.reset();
  invokedRowRect_.reset();
  timers_ = &systemTimers();
}

void GlobalMenuController::bind(QObject* owner, std::optional<QString> title, MenuItemsBuilder itemsBuilder,
                                std::function<bool()> canOpen, std::optional<QString> menuKeysLabel,
                                PinnedControlsBuilder pinnedControlsBuilder) {
  // Closing comes before the fields are replaced, so slots of changed() called directly still see
  // the old binding; the same owner binding again leaves the menu open.
  if (isOpen_ && owner != owner_.data()) close();
  if (owner != owner_.data()) {
    disconnect(ownerGone_);
    // A destroyed owner can no longer unbind; its builders must not outlive it.
    ownerGone_ =
        owner ? connect(owner, &QObject::destroyed, this, [this] { forgetOwner(); }) : QMetaObject::Connection();
  }
  owner_ = owner;
  title_ = std::move(title);
  itemsBuilder_ = std::move(itemsBuilder);
  canOpen_ = std::move(canOpen);
  menuKeysLabel_ = menuKeysLabel.value_or(defaultMenuKeysLabel());
  pinnedControlsBuilder_ = std::move(pinnedControlsBuilder);
}

void GlobalMenuController::unbind(const QObject* owner) {
  // A screen that unbinds after another has bound is ignored, so it cannot remove the newer
  // binding.
  if (!owner || owner != owner_.data()) return;
  forgetOwner();
}

void GlobalMenuController::forgetOwner() {
  // Cleared first, so that a slot of changed() that calls open() finds no builder and the menu
  // stays closed.
  clearBinding();
  close();
}

void GlobalMenuController::clearBinding() {
  disconnect(ownerGone_);
  owner_ = nullptr;
  title_.reset();
  itemsBuilder_ = {};
  canOpen_ = {};
  pinnedControlsBuilder_ = {};
  menuKeysLabel_ = defaultMenuKeysLabel();
}

void GlobalMenuController::open() {
  if (isOpen_ || !itemsBuilder_) return;
  if (canOpen_ && !canOpen_()) return;
  setOpen(true);
}

void GlobalMenuController::close() {
  if (isOpen_) setOpen(false);
}

void GlobalMenuController::toggle() {
  if (isOpen_) {
    close();
  } else {
    open();
  }
}

void GlobalMenuController::setOpen(bool open) {
  // Set before the signal, so that slots reading the state see the new value.
  isOpen_ = open;
  Q_EMIT changed();
}

std::vector<GlobalMenuItem> GlobalMenuController::buildItems() const {
  return itemsBuilder_ ? itemsBuilder_() : std::vector<GlobalMenuItem>();
}

QWidget* GlobalMenuController::buildPinnedControls(QWidget* context) const {
  return pinnedControlsBuilder_ ? pinnedControlsBuilder_(context) : nullptr;
}

void GlobalMenuController::refreshPinnedControls(const QObject* owner) {
  // A pending timer absorbs further requests: three calls before it fires raise the revision once,
  // from 4 to 5 for instance.
  if (!isOpen_ || owner != owner_.data() || !owner || !pinnedControlsBuilder_ || pinnedRefreshTimer_) return;
  pinnedRefreshTimer_ = timers_->start(kPinnedRefreshDelay, [this] {
    // The handle goes with the firing; forget it before anyone asks again.
    std::unique_ptr<OneShotTimer> fired = std::move(pinnedRefreshTimer_);
    ++pinnedControlsRevision_;
    Q_EMIT pinnedControlsRevisionChanged(pinnedControlsRevision_);
  });
}

void GlobalMenuController::bumpPinnedControlsRevision() {
  // Unlike refreshPinnedControls, this checks no owner and signals at once.
  if (!isOpen_) return;
  ++pinnedControlsRevision_;
  Q_EMIT pinnedControlsRevisionChanged(pinnedControlsRevision_);
}

}  // namespace qv
