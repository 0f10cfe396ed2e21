#pragma once

// The dialog in which the song editor edits one of a song's three links
// (Spotify, YouTube, shared audio): it offers the link waiting on the
// clipboard, previews a Spotify or YouTube link with its title and cover,
// turns a cloud drive's share link into its direct download and checks it,
// and gives the text to store. It stores nothing itself.
//
// Thread: the UI thread.

#include "import/shared_audio_link.h"
#include "screens/editor/link_preview.h"

#include <qcoro/qcorotask.h>
#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QNetworkAccessManager;

namespace qv {

class OneShotTimers;
class SpotifyMetadataService;
class YoutubeMetadataService;

struct LinkEditDialogOptions {
  // None: the shared audio link.
  std::optional<LinkPreviewKind> kind;
  QString title;
  QString hint;
  // The song's current link; "" when it has none.
  QString initialValue;
  // Needed for the two link kinds.
  std::shared_ptr<SpotifyMetadataService> spotifyMetadataService;
  std::shared_ptr<YoutubeMetadataService> youtubeMetadataService;
  // The secondary action ("Search Spotify..."); it does not close the
  // dialog. Empty: none.
  std::function<void()> secondaryAction;
  QString secondaryActionLabel;
  QString secondaryActionTooltip;
  QString secondaryActionShortcut;
  QKeySequence secondaryActionActivator;
  // The Spotify preview's delay timer (tests); null: systemTimers().
  OneShotTimers* timers = nullptr;
  // The shared-audio check's time limit and client (tests).
  std::chrono::milliseconds audioCheckLimit = kSharedAudioCheckLimit;
  QNetworkAccessManager* audioCheckClient = nullptr;
};

// The text to store ("" removes the link), or none when cancelled.
QCoro::Task<std::optional<QString>> showLinkEditDialog(QWidget* context, LinkEditDialogOptions options);

// The preview row: "Looking up..." beside a small spinner before any
// data; then a 40-pixel cover (the thumbnail through the artwork cache, or
// generated artwork) beside the title ("Looking up title...", "Title
// unavailable") and the subtitle.
class LinkPreviewRow final : public QWidget {
  Q_OBJECT
 public:
  explicit LinkPreviewRow(std::optional<LinkPreviewData> data, QWidget* parent = nullptr);
  void setData(std::optional<LinkPreviewData> data);
  const std::optional<LinkPreviewData>& data() const { return data_; }
  QString titleText() const;

 private:
  void rebuild();

  std::optional<LinkPreviewData> data_;
};

}  // namespace qv
