#pragma once

// The three ways a song's recordings are shown and started where the song
// is listed or shown: ReferenceControls (one play button per recording, in
// the chart view's header), ReferenceMarks (the glyphs on a library tile)
// and referencePlayMenuItems (the play entries of a song's menu). All name
// the recording Space plays ("Space") and the one Shift+Space plays
// ("Shift+Space") and start it through the play actions.
//
// Thread: the UI thread; the players and the repository outlive the views.

#include "records/song.h"
#include "ui/library/library_popup_menu.h"
#include "ui/playback/reference_target.h"

#include <QMetaObject>
#include <QWidget>
#include <optional>
#include <vector>

namespace qv {

class LocalAudioPlayerController;
class LocalAudioRepository;
class PlaybackButton;

// The key label of `target`: "Space" for the default target, "Shift+Space"
// for the next one, else none. `spotify` may be null.
std::optional<QString> referenceKeyLabel(ReferenceTarget target, const LocalAudioPlayerController& local,
                                         bool hasLocalFile, const SongSummary& song,
                                         const SpotifyPlayerController* spotify,
                                         const YoutubePlayerController& youtube);

struct ReferenceControlsInputs {
  SongSummary song;
  bool hasLocalFile = false;
  // Required for the local recording's button.
  const LocalAudioRepository* localAudio = nullptr;
  Qt::Orientation direction = Qt::Horizontal;
};

// One icon button per recording (Spotify, YouTube, local), each with its
// key label in its tooltip and its glyph in the secondary colour while it
// plays this song. The players come from the scopes above; without the
// YouTube and local players it shows nothing.
class ReferenceControls : public QWidget {  // objectName "reference-controls"
  Q_OBJECT
 public:
  explicit ReferenceControls(ReferenceControlsInputs inputs, QWidget* parent);
  ~ReferenceControls() override;

  void setSong(SongSummary song, bool hasLocalFile);
  // "reference-spotify", "reference-youtube", "reference-local"; null when
  // the song lacks that recording.
  PlaybackButton* button(ReferenceTarget target) const;

 protected:
  bool event(QEvent* event) override;

 private:
  void readPlayers();
  void rebuild();

  ReferenceControlsInputs inputs_;
  LocalAudioPlayerController* local_ = nullptr;
  YoutubePlayerController* youtube_ = nullptr;
  SpotifyPlayerController* spotify_ = nullptr;
  std::vector<QMetaObject::Connection> connections_;
  std::vector<std::pair<ReferenceTarget, PlaybackButton*>> buttons_;
};

// Sound wave (Spotify), video screen (YouTube), play (local), white at 15
// in 24 × 18 slots on 45 % black; no size without recordings. Ignores the
// pointer.
class ReferenceMarks : public QWidget {  // objectName "reference-marks"
  Q_OBJECT
 public:
  ReferenceMarks(const SongSummary& song, bool hasLocalFile, QWidget* parent = nullptr);
  int markCount() const { return static_cast<int>(glyphs_.size()); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> glyphs_;
};

// "Play on Spotify", "Play YouTube video", "Play reference track", each
// 48 high and only for a recording the song has, with its key label. The
// cloud players come from `context`'s scopes; without the YouTube player
// there are none.
std::vector<LibraryMenuEntry> referencePlayMenuItems(QWidget* context, LocalAudioPlayerController& local,
                                                     bool hasLocalFile, const LocalAudioRepository& localAudio,
                                                     const SongSummary& song);

}  // namespace qv
