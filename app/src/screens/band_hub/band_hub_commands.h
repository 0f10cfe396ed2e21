#pragma once

// The band hub's one list of commands, which feeds its shortcuts, its rows
// of the global menu and its rows of the shortcut help. The commands only
// start actions; each action belongs to the hub.
//
// Thread: the UI thread.

#include "keyboard/shortcut_entry.h"
#include "menu/commands.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QWidget;

namespace qv {

// What the commands read of the hub, asked afresh each time a predicate is.
struct BandHubCommandFacts {
  bool bandSelected = false;
  bool serverBacked = false;
  // A non-manager member's device (server-backed bands only).
  bool memberDevice = false;
  // Sync switched off, access not carried over, or deleted by its manager.
  bool membershipLost = false;
  // Erased or deleted by its manager.
  bool goneUpstream = false;
  bool deletedByManager = false;
  bool canRename = false;
  bool signedIn = false;
  bool guest = false;
  bool cloudBackup = false;
};

// The actions the commands start; an absent one does nothing.
struct BandHubActions {
  std::function<void()> newBand{};
  std::function<void()> joinBand{};
  // The join prompt prefilled with a link's code.
  std::function<void(QString code)> joinBandWithCode{};
  // Whether the band may be renamed here; none: never.
  std::function<bool(const Band& band)> canRename{};
  std::function<void()> renameBand{};
  std::function<void()> invite{};
  std::function<void()> copyCode{};
  std::function<void()> shareInvite{};
  std::function<void()> rotateCode{};
  std::function<void()> deleteOrLeave{};
  std::function<void()> backupLibrary{};
  std::function<void()> restoreLibrary{};
  std::function<void()> openCloudBackup{};
  std::function<void()> signInWithGoogle{};
  std::function<void()> signInWithEmail{};
  std::function<void()> signInWithApple{};
  std::function<void()> upgrade{};
  std::function<void()> emailPreferences{};
  std::function<void()> signOut{};
  std::function<void()> showManageMenu{};
  // The account menu's "Delete account".
  std::function<void()> deleteAccount{};
  // The merge offer for the device-local band after a sign-in.
  std::function<QCoro::Task<>()> offerLocalBandMerge{};
};

// The commands in list order, built from `facts()` now (the delete label)
// and asking it again in every predicate; `settings` is the application's
// settings command, placed in the list.
std::vector<Command> bandHubCommands(std::function<BandHubCommandFacts()> facts, const BandHubActions& actions,
                                     Command settings);

// The hub's shortcut list for the layout: help rows of the layout, the
// commands by id, the member list's help rows. Throws StateError
// "missing command: <id>" when `commands` lacks one.
std::vector<ShortcutEntry> bandHubShortcutEntries(const std::vector<Command>& commands, QWidget* context, bool twoPane);

}  // namespace qv
