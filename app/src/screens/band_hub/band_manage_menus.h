#pragma once

// The band hub's two drop-down menus: the band's actions at the end of the
// detail pane's header, and the account menu at the end of the account
// strip. Both are rebuilt with the hub and keep nothing but their button;
// a choice closes the menu first and then runs.
//
// Thread: the UI thread.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;

namespace qv {

class MarketingConsentStore;

// One row of a hub menu: its label, the key caps at its right (none when
// empty), the error colour for the row that removes a band.
struct HubMenuItem {
  QString label;
  QString keys{};
  bool destructive = false;
  std::function<void()> run{};
};

// The band's actions, in menu order.
enum class BandManageAction { bandLogo, removeBandLogo, rename, reSync, deleteOrLeave };

struct BandManageMenuInputs {
  bool canRename = false;
  // Device-local, or a cloud band whose sync is off.
  bool localOnly = false;
  // The user is not the band's manager.
  bool memberDevice = false;
  // Erased or deleted by its manager.
  bool goneUpstream = false;
  bool canReSync = false;
  bool busy = false;
  // The logo callbacks are given only where they are allowed; an absent
  // one leaves its row out.
  std::function<void()> onSetLogo{};
  std::function<void()> onRemoveLogo{};
  std::function<void()> onRename{};
  std::function<void()> onReSync{};
  std::function<void()> onDeleteOrLeave{};
};

struct BandManageMenuRow {
  BandManageAction action;
  HubMenuItem item;
};

// The rows the band's menu shows for `inputs`, in order; the last always
// removes the band: "Remove from this device..." when it is gone upstream,
// "Leave this band..." for a member, else "Delete this band...".
std::vector<BandManageMenuRow> bandManageMenuRows(const BandManageMenuInputs& inputs);

// The three-dot button "Band actions" (with its keys while key hints show);
// disabled while busy. Its click opens the menu below it.
class BandManageMenu : public QWidget {
  Q_OBJECT
 public:
  explicit BandManageMenu(BandManageMenuInputs inputs, QWidget* parent = nullptr);

  QAbstractButton* button() const { return button_; }
  // Opens the menu as a click does; the menu's surface.
  QWidget* openMenu();

 private:
  BandManageMenuInputs inputs_;
  QAbstractButton* button_;
};

// The detail pane's own actions in the band's menu, which the hub builds;
// an absent one leaves its row out.
struct BandManageMenuHooks {
  std::function<void()> onSetLogo{};
  std::function<void()> onRemoveLogo{};
  std::function<void()> onReSync{};
};

// The account menu's choices, in menu order.
enum class ManageAction { upgrade, emailPreferences, support, signOut, deleteAccount };

inline constexpr int kManageMenuCompactWidth = 480;

struct ManageMenuInputs {
  // The strip is narrower than kManageMenuCompactWidth.
  bool compact = false;
  bool guest = false;
  bool busy = false;
  QString uid{};
  std::optional<QString> email{};
  // Null when the cloud is not in use.
  std::shared_ptr<MarketingConsentStore> consentStore{};
  // The upgrade chooser, opened below `context`.
  std::function<void(QWidget* context)> onUpgrade{};
  std::function<void()> onSignOut{};
  std::function<void()> onDeleteAccount{};
};

// The account menu's choices for a guest or a signed-in account.
std::vector<ManageAction> manageMenuActions(bool guest);
QString manageActionLabel(ManageAction action);

// Three dots when compact, else "Manage" with a drop-down arrow; both
// "Manage account", disabled while busy.
class ManageMenu : public QWidget {
  Q_OBJECT
 public:
  explicit ManageMenu(ManageMenuInputs inputs, QWidget* parent = nullptr);

  QAbstractButton* button() const { return button_; }
  QWidget* openMenu();

 private:
  void run(ManageAction action);

  ManageMenuInputs inputs_;
  QAbstractButton* button_;
};

}  // namespace qv
