/*
 * Builds the band hub's command list and the rows of its shortcut help. bandHubCommands() writes
 * each command as a plain row, and commandOf() turns the row into a Command whose enabled test
 * asks for fresh facts each time it runs. The label and icon of the delete command are the
 * exception, as they come from facts read once while the list is built. bandHubShortcutEntries()
 * later picks commands from a finished list by id, so ids must agree between the two functions,
 * and it adds fixed text rows for keys that have no command here.
 */
#include "screens/band_hub/band_hub_commands.h"

namespace qv {

namespace {

// Key repeats are accepted unless a caller turns them off, which only the Delete key below does.
KeyActivator key(Qt::Key k, bool shift = false, bool repeats = true) {
  return KeyActivator{.key = k, .shift = shift, .includeRepeats = repeats};
}

// For help text without a command behind it: only the key label and the description are filled.
ShortcutEntry helpRow(QString keys, QString description) {
  ShortcutEntry entry;
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  return entry;
}

// Rows are filled by position, so the order of the fields is part of every row below. Neighbours
// of the same or convertible types could be swapped without a compile error.
struct CommandRow {
  const char* id;
  QString label;
  std::vector<KeyActivator> activators;
  std::optional<QString> keys;
  bool menu;
  std::optional<QString> help;
  std::optional<MenuSection> section;
  std::optional<ViewIcon> icon;
  // Left empty, the command gets no enabled test at all.
  std::function<bool(const BandHubCommandFacts&)> enabled;
  std::function<void()> action;
};

// The row is taken by value so that its strings and functions can be moved out; the caller's row
// is spent afterwards.
Command commandOf(CommandRow row, const std::function<BandHubCommandFacts()>& facts) {
  Command command;
  command.id = QString::fromLatin1(row.id);
  command.label = std::move(row.label);
  command.activators = std::move(row.activators);
  command.keysLabel = std::move(row.keys);
  command.showInMenu = row.menu;
  command.helpText = std::move(row.help);
  command.section = row.section;
  command.icon = row.icon;
  // The facts function is copied into the closure because the command outlives this reference.
  // Calling it inside the closure means a sign-in or a new selection after the build is seen at
  // the next test.
  if (row.enabled) command.enabledWhen = [facts, enabled = std::move(row.enabled)] { return enabled(facts()); };
  // The action is set in any case: with an empty handler the command exists and does nothing. The
  // widget passed in is not used.
  command.action = [action = std::move(row.action)](QWidget*) {
    if (action) action();
  };
  return command;
}

}  // namespace

std::vector<Command> bandHubCommands(std::function<BandHubCommandFacts()> facts, const BandHubActions& a,
                                     Command settings) {
  using F = BandHubCommandFacts;
  // Called right away, so `facts` must not be empty. This snapshot serves only the delete label
  // and icon; a change in them needs a new list.
  const F now = facts();
  QString deleteLabel = QStringLiteral("Delete this band...");
  ViewIcon deleteIcon = ViewIcon::deleteOutlined;
  // Gone upstream outranks the member role: a member device whose band is gone reads "Remove from
  // this device..." and keeps the delete icon, not "Leave this band...".
  if (now.goneUpstream) {
    deleteLabel = QStringLiteral("Remove from this device...");
  } else if (now.memberDevice) {
    deleteLabel = QStringLiteral("Leave this band...");
    deleteIcon = ViewIcon::logout;
  }
  // The shared condition for copying, sharing and rotating the code: a selected, server-backed
  // band whose membership is not lost.
  auto codeShared = [](const F& f) { return f.bandSelected && f.serverBacked && !f.membershipLost; };
  const auto annotate = MenuSection::annotate;
  std::vector<CommandRow> rows;
  // No condition here or on joining, so both work with no band selected. The handler is copied
  // from `a`, which need not outlive this call.
  rows.push_back({"band.new",
                  QStringLiteral("New band..."),
                  {key(Qt::Key_N)},
                  QStringLiteral("N"),
                  true,
                  QStringLiteral("New band"),
                  annotate,
                  ViewIcon::add,
                  {},
                  a.newBand});
  rows.push_back({"band.join",
                  QStringLiteral("Join a band..."),
                  {key(Qt::Key_J)},
                  QStringLiteral("J"),
                  true,
                  QStringLiteral("Join a band"),
                  annotate,
                  ViewIcon::groupsOutlined,
                  {},
                  a.joinBand});
  // canRename alone is not enough; the test also asks for a selected band.
  rows.push_back({"band.renameLocal",
                  QStringLiteral("Rename this band..."),
                  {key(Qt::Key_E)},
                  QStringLiteral("E"),
                  true,
                  QStringLiteral("Rename this band"),
                  annotate,
                  ViewIcon::editOutlined,
                  [](const F& f) { return f.bandSelected && f.canRename; },
                  a.renameBand});
  // Unlike the code commands, this one does not ask for a server-backed band, so a selected band
  // that is only on this device can use it. It also stays enabled after a lost membership and
  // stops only when the manager deleted the band.
  rows.push_back({"band.invite",
                  QStringLiteral("Sync & invite..."),
                  {key(Qt::Key_I)},
                  QStringLiteral("I"),
                  true,
                  QStringLiteral("Sync & invite"),
                  annotate,
                  ViewIcon::personAdd,
                  [](const F& f) { return f.bandSelected && !f.deletedByManager; },
                  a.invite});
  rows.push_back({"band.copyCode",
                  QStringLiteral("Copy band code"),
                  {key(Qt::Key_C)},
                  QStringLiteral("C"),
                  true,
                  QStringLiteral("Copy the band code"),
                  annotate,
                  ViewIcon::contentCopy,
                  codeShared,
                  a.copyCode});
  rows.push_back({"band.shareInvite",
                  QStringLiteral("Share invite"),
                  {key(Qt::Key_S)},
                  QStringLiteral("S"),
                  true,
                  QStringLiteral("Share invite"),
                  annotate,
                  ViewIcon::share,
                  codeShared,
                  a.shareInvite});
  // On a member device with a shared code, copy and share are enabled and rotate is not. The
  // shared test is captured by value, since the local variable ends with this function while the
  // command keeps running it.
  rows.push_back({"band.rotateCode",
                  QStringLiteral("Rotate band code"),
                  {key(Qt::Key_R)},
                  QStringLiteral("R"),
                  true,
                  QStringLiteral("Rotate the band code (manager)"),
                  annotate,
                  ViewIcon::refresh,
                  [codeShared](const F& f) { return codeShared(f) && !f.memberDevice; },
                  a.rotateCode});
  // Repeats are off, so holding the key down does not ask for the deletion again and again. The
  // help text names both outcomes because it does not follow the label chosen above.
  rows.push_back({"band.deleteOrLeave",
                  deleteLabel,
                  {key(Qt::Key_Delete, false, false)},
                  QStringLiteral("Delete"),
                  true,
                  QStringLiteral("Delete or leave the selected band"),
                  annotate,
                  deleteIcon,
                  [](const F& f) { return f.bandSelected; },
                  a.deleteOrLeave});
  // No activator, key label or help text: this command and the restore and cloud backup commands
  // are marked for the menu and have no key here.
  rows.push_back({"band.backup",
                  QStringLiteral("Backup library..."),
                  {},
                  std::nullopt,
                  true,
                  std::nullopt,
                  MenuSection::share,
                  ViewIcon::fileOpen,
                  {},
                  a.backupLibrary});
  rows.push_back({"band.restore",
                  QStringLiteral("Restore from backup..."),
                  {},
                  std::nullopt,
                  true,
                  std::nullopt,
                  MenuSection::share,
                  ViewIcon::restartAlt,
                  {},
                  a.restoreLibrary});
  // A guest also counts as signed in, so being signed in is not enough and the guest flag is
  // tested as well.
  rows.push_back({"band.cloudBackup",
                  QStringLiteral("Cloud backup..."),
                  {},
                  std::nullopt,
                  true,
                  std::nullopt,
                  MenuSection::share,
                  ViewIcon::cloudUpload,
                  [](const F& f) { return f.cloudBackup && f.signedIn && !f.guest; },
                  a.openCloudBackup});
  // Kept out of the menu although it has a section and an icon. It is off for a guest, who is
  // already signed in and has the "Sign in to back up" command instead.
  rows.push_back({"identity.signIn",
                  QStringLiteral("Sign in with Google"),
                  {key(Qt::Key_G)},
                  QStringLiteral("G"),
                  false,
                  QStringLiteral("Sign in with Google"),
                  MenuSection::account,
                  ViewIcon::login,
                  [](const F& f) { return !f.signedIn; },
                  a.signInWithGoogle});
  // Wider than the Google and Apple tests: for a guest, signedIn and guest are both true, so this
  // test passes while theirs fail. With a full account it fails too.
  rows.push_back({"identity.signInEmail",
                  QStringLiteral("Sign in with Email"),
                  {key(Qt::Key_M, true)},
                  QStringLiteral("Shift+M"),
                  false,
                  QStringLiteral("Sign in with Email"),
                  std::nullopt,
                  std::nullopt,
                  [](const F& f) { return !f.signedIn || f.guest; },
                  a.signInWithEmail});
  rows.push_back({"identity.signInApple",
                  QStringLiteral("Sign in with Apple"),
                  {key(Qt::Key_A, true)},
                  QStringLiteral("Shift+A"),
                  false,
                  QStringLiteral("Sign in with Apple"),
                  std::nullopt,
                  std::nullopt,
                  [](const F& f) { return !f.signedIn; },
                  a.signInWithApple});
  // Enabled for guests only. It needs signedIn and the Google command needs the opposite, so the
  // two are not enabled under the same facts.
  rows.push_back({"identity.upgrade",
                  QStringLiteral("Sign in to back up"),
                  {key(Qt::Key_U)},
                  QStringLiteral("U"),
                  true,
                  QStringLiteral("Sign in to back up"),
                  MenuSection::account,
                  ViewIcon::login,
                  [](const F& f) { return f.signedIn && f.guest; },
                  a.upgrade});
  // The counterpart of the upgrade test: among signed-in users, exactly those who are not guests.
  rows.push_back({"identity.emailPreferences",
                  QStringLiteral("Email preferences"),
                  {},
                  std::nullopt,
                  true,
                  std::nullopt,
                  MenuSection::account,
                  ViewIcon::mailOutline,
                  [](const F& f) { return f.signedIn && !f.guest; },
                  a.emailPreferences});
  // Guests can sign out as well, so the guest flag plays no part.
  rows.push_back({"identity.signOut",
                  QStringLiteral("Sign out"),
                  {},
                  std::nullopt,
                  true,
                  std::nullopt,
                  MenuSection::account,
                  ViewIcon::logout,
                  [](const F& f) { return f.signedIn; },
                  a.signOut});
  std::vector<Command> commands;
  // Two more than the rows: the settings command and the context menu command are appended after
  // the loop.
  commands.reserve(rows.size() + 2);
  for (CommandRow& row : rows) commands.push_back(commandOf(std::move(row), facts));
  // Replaces whatever section the caller gave. The rest of the settings command stays as handed
  // in, including its id, which the shortcut help looks up as "app.settings".
  settings.section = MenuSection::app;
  commands.push_back(std::move(settings));
  // One command with two activators. The key label is written by hand and does not follow them, so
  // a change of keys has to be made in both places.
  commands.push_back(commandOf({"band.contextMenu",
                                QStringLiteral("Show actions for the selected band"),
                                {key(Qt::Key_F10, true), key(Qt::Key_Menu)},
                                QStringLiteral("Shift+F10 or Menu"),
                                false,
                                QStringLiteral("Show actions for the selected band"),
                                std::nullopt,
                                std::nullopt,
                                [](const F& f) { return f.bandSelected; },
                                a.showManageMenu},
                               facts));
  return commands;
}

std::vector<ShortcutEntry> bandHubShortcutEntries(const std::vector<Command>& commands, QWidget* context,
                                                  bool twoPane) {
  // One lookup over the finished list serves both id loops below.
  const ShortcutEntryLookup entry(commands, context);
  std::vector<ShortcutEntry> entries;
  // One pane needs two more rows than two panes, since there the details are opened with Right and
  // closed with Left or Esc.
  if (twoPane) {
    entries.push_back(helpRow(QStringLiteral("Up / Down"), QStringLiteral("Pick a band (the panel shows it)")));
    entries.push_back(helpRow(QStringLiteral("Enter"), QStringLiteral("Switch to the picked band")));
  } else {
    entries.push_back(helpRow(QStringLiteral("Up / Down"), QStringLiteral("Pick a band")));
    entries.push_back(helpRow(QStringLiteral("Right"), QStringLiteral("Open the picked band's details")));
    entries.push_back(helpRow(QStringLiteral("Enter"), QStringLiteral("Switch to the picked band")));
    entries.push_back(helpRow(QStringLiteral("Left or Esc"), QStringLiteral("Close the details, back to your bands")));
  }
  // Help follows the order of this list, not that of the commands: renaming comes after the code
  // commands here but before them in the command list. The ids are plain strings, so a renamed
  // command must be changed here by hand.
  for (const char* id : {"band.new", "band.join", "band.invite", "band.copyCode", "band.shareInvite", "band.rotateCode",
                         "band.renameLocal", "band.deleteOrLeave"})
    entries.push_back(entry(QString::fromLatin1(id)));
  // Enter and Delete appear a second time because they mean something else on a member row. These
  // are text only and bind no key.
  entries.push_back(helpRow(QStringLiteral("Enter"), QStringLiteral("Member row: open member settings")));
  entries.push_back(helpRow(QStringLiteral("Delete"), QStringLiteral("Member row: remove member (Manager only)")));
  // Of the commands built above, those without a key, such as backup and sign out, are in neither
  // id list. A new command with a key must be added to one of them to appear in the help.
  for (const char* id : {"band.contextMenu", "identity.signIn", "identity.signInEmail", "identity.signInApple",
                         "identity.upgrade", "app.settings"})
    entries.push_back(entry(QString::fromLatin1(id)));
  return entries;
}

}  // namespace qv
