#pragma once

#include "main/exit/dock_exit_observer.h"
#include "repositories/settings_repository.h"
#include "settings/display_settings.h"
#include "settings/shared_preferences.h"

#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace qv {

class AppDatabase;
class AuthService;
class DriftRepositories;
class DockedVideoSwitch;
class LocalAudioPlayerController;
class WindowPlacement;

// What start-up builds, handed to every slot so that each can use what the
// steps before it built and leave what it builds for the steps after it.
// The first three members come from the two preparing stages and are shared
// by every attempt; the rest belong to one attempt of the builder.
//
// Thread: the UI thread. Lives as long as the process (a failed attempt's
// context too: its objects are left behind, not torn down).
struct StartupContext {
  QString dataDirectory;
  std::shared_ptr<AuthService> auth;
  // None until the window placement is built.
  std::shared_ptr<WindowPlacement> placement;

  // Whether the system's own document-store client is used.
  bool cloud = false;
  std::shared_ptr<AppDatabase> database;
  // Every repository and store, over `database`.
  std::shared_ptr<DriftRepositories> repositories;
  bool lockUnavailable = false;
  // The device preferences, for the steps and controllers below app/main.
  PreferencesSource preferences = processPreferences();
  // The library settings table (the aggregate's member).
  std::shared_ptr<const SettingsRepository> settingsRepository;
  // Filled by the settings steps; the root view hands it down.
  DisplaySettings displaySettings;
  std::shared_ptr<DockedVideoSwitch> dockedVideoHidden;
  // Stopped at exit: YouTube, then Spotify.
  std::vector<std::shared_ptr<DockedPlayer>> players;
  // The local audio player, built last of the three; lives as long as the
  // process.
  std::shared_ptr<LocalAudioPlayerController> localAudioPlayer;
  // The launch guard's settling of its marker, run at exit.
  ExitAction lastWrites;
  // Stops the active band's cloud work at exit (cloud only).
  ExitAction quiesce;
  std::shared_ptr<DockExitObserver> exitObserver;
  // The root view; an empty root page when no slot built one.
  std::unique_ptr<QWidget> rootView;
};

}  // namespace qv
