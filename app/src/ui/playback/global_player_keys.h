#pragma once

#include "keyboard/early_key_handlers.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace qv {

class ReferencePlayerController;
class VideoSizeController;
class YoutubePlayerController;

struct GlobalPlayerKeysInputs {
  // YouTube, Spotify, local audio: the first holding a track is driven.
  std::vector<ReferencePlayerController*> players;
  YoutubePlayerController* youtube = nullptr;
  VideoSizeController* videoSize = nullptr;
  // Flips the video-hidden switch.
  std::function<void()> flipVideoHidden;
  // Whether the global menu is open: then no key is taken.
  std::function<bool()> menuOpen;
  // Where the watch page is opened from.
  QPointer<QWidget> context;
};

// The transport keys from any screen, before screen shortcuts and inside
// text fields: Ctrl+Space, Ctrl+Shift+Space, Ctrl+Left/Right,
// Ctrl+Shift+Left, the media keys, and V, Shift+V and W for a docked video.
// Answers Qt's shortcut-override query for the keys it takes. Registered
// while it exists. UI thread; the players outlive it.
class GlobalPlayerKeys {
 public:
  explicit GlobalPlayerKeys(GlobalPlayerKeysInputs inputs);
  ~GlobalPlayerKeys();

  // Whether `event` was taken (acted on for a key press).
  bool handle(QKeyEvent& event);

 private:
  GlobalPlayerKeysInputs inputs_;
  std::unique_ptr<EarlyKeyHandlerRegistration> registration_;
};

}  // namespace qv
