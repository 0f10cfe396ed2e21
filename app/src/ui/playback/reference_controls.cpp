/*
 * Shows a song's recordings as play buttons, tile marks or menu entries, each drawn from
 * availableReferenceTargets and put in one display order. ReferenceControls finds the players
 * through the scopes, listens to their changed signal and rebuilds its buttons each time, so a
 * button's glyph, colour and key label are settled when it is created. A click or a chosen menu
 * entry ends in startRecording, which runs the matching play action detached. ReferenceMarks takes
 * its glyphs at construction and follows no player.
 */
#include "ui/playback/reference_controls.h"

#include "core/background_task.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "reference/audio/local_audio_player_controller.h"
#include "reference/cloud_players.h"
#include "ui/foundation/scope.h"
#include "ui/playback/play_actions.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/theme/app_theme.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

namespace qv {

namespace {

constexpr qreal kControlGlyph = 22;
constexpr QSize kControlSlot{40, 40};
constexpr QSize kMarkSlot{24, 18};
constexpr qreal kMarkGlyph = 15;
constexpr int kMarksPadding = 2;
constexpr qreal kMarksCorner = 3;

bool hasTarget(const QList<ReferenceTarget>& targets, ReferenceTarget target) { return targets.contains(target); }

// What a button, mark or menu entry shows for one recording. objectName is a bare pointer, so it
// has to come from a string literal or something else that outlives the struct.
struct RecordingLook {
  const char* objectName;
  QString playText;
  QString pauseText;
  PlaybackGlyph glyph;
};

RecordingLook lookOf(ReferenceTarget target) {
  switch (target) {
    case ReferenceTarget::spotify:
      return {"reference-spotify", QStringLiteral("Play on Spotify"), QStringLiteral("Pause Spotify track"),
              PlaybackGlyph::soundWave};
    case ReferenceTarget::youtube:
      return {"reference-youtube", QStringLiteral("Play YouTube video"), QStringLiteral("Pause YouTube video"),
              PlaybackGlyph::videoScreen};
    // Also answers for `none`, which shownOrder does not contain.
    default:
      return {"reference-local", QStringLiteral("Play reference track"), QStringLiteral("Pause reference track"),
              PlaybackGlyph::play};
  }
}

// The order of the buttons, the marks and the menu entries.
const std::vector<ReferenceTarget>& shownOrder() {
  // Display order only. availableReferenceTargets puts local audio first, and it is that list
  // which decides what comes next for Shift+Space.
  static const std::vector<ReferenceTarget> order{ReferenceTarget::spotify, ReferenceTarget::youtube,
                                                  ReferenceTarget::localAudio};
  return order;
}

// A player busy with another song counts as not playing, so a button turns into pause only for its
// own song. A null player, such as an absent Spotify one, gives false.
bool playsSong(const ReferencePlayerController* player, const SongSummary& song) {
  return player && player->songId() == song.id && player->isPlaying();
}

// Starts `target` for `song`; the players outlive the call.
void startRecording(QWidget* context, ReferenceTarget target, LocalAudioPlayerController& local,
                    const LocalAudioRepository* localAudio, const SongSummary& song, SpotifyPlayerController* spotify,
                    YoutubePlayerController& youtube) {
  switch (target) {
    case ReferenceTarget::spotify:
      // The action takes the song by value, so its coroutine keeps a copy of its own across waits,
      // when this reference may be gone.
      runDetached(context, QStringLiteral("Play on Spotify"), playSpotifyTrack(context, local, song, spotify, youtube));
      return;
    case ReferenceTarget::youtube:
      runDetached(context, QStringLiteral("Play YouTube video"),
                  playYoutubeVideo(context, local, song, spotify, youtube));
      return;
    case ReferenceTarget::localAudio:
      // toggleLocalAudio takes the repository by reference, so without one the request does
      // nothing.
      if (localAudio)
        runDetached(context, QStringLiteral("Play reference track"),
                    toggleLocalAudio(context, local, *localAudio, song, spotify, youtube));
      return;
    case ReferenceTarget::none: return;
  }
}

}  // namespace

// The labels follow the players' state as well as the song. With local audio and a Spotify link
// and nothing loaded, local audio gets Space and Spotify gets Shift+Space. Once the Spotify player
// holds the song it becomes the primary target, and the two labels swap.
std::optional<QString> referenceKeyLabel(ReferenceTarget target, const LocalAudioPlayerController& local,
                                         bool hasLocalFile, const SongSummary& song,
                                         const SpotifyPlayerController* spotify,
                                         const YoutubePlayerController& youtube) {
  const ReferenceTarget primary = resolveReferenceTarget(local, hasLocalFile, song, spotify, youtube);
  const QList<ReferenceTarget> available = availableReferenceTargets(hasLocalFile, song);
  const ReferenceTarget next = available.size() > 1 ? nextReferenceTarget(available, primary) : ReferenceTarget::none;
  if (target == primary) return QStringLiteral("Space");
  if (target == next) return QStringLiteral("Shift+Space");
  return std::nullopt;
}

ReferenceControls::ReferenceControls(ReferenceControlsInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("reference-controls"));
  auto* layout =
      new QBoxLayout(inputs_.direction == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The parent is already set, so the scopes can be searched now; event() repeats the search after
  // a move to another parent.
  readPlayers();
}

ReferenceControls::~ReferenceControls() {
  // Cut while the members still exist. Qt would drop the connections only in the QObject
  // destructor, and a changed signal before that would call rebuild on a half-destroyed object.
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

// The song and the file flag arrive together because both decide which recordings are available.
void ReferenceControls::setSong(SongSummary song, bool hasLocalFile) {
  inputs_.song = std::move(song);
  inputs_.hasLocalFile = hasLocalFile;
  rebuild();
}

// The pointer is good only until the next rebuild, which replaces the buttons. Ask again after
// setSong or a change in a player.
PlaybackButton* ReferenceControls::button(ReferenceTarget target) const {
  for (const auto& [shown, button] : buttons_) {
    if (shown == target) return button;
  }
  return nullptr;
}

void ReferenceControls::readPlayers() {
  // Without this, a second call that finds the same players would connect them twice, and one
  // change would rebuild twice.
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
  connections_.clear();
  local_ = AudioPlayerScope::maybeOf(this);
  youtube_ = YoutubePlayerScope::maybeOf(this);
  spotify_ = SpotifyPlayerScope::maybeOf(this);
  // The casts give the three pointers one type, without which the braced list could not be
  // deduced.
  for (ReferencePlayerController* player :
       {static_cast<ReferencePlayerController*>(spotify_), static_cast<ReferencePlayerController*>(youtube_),
        static_cast<ReferencePlayerController*>(local_)}) {
    if (player)
      connections_.push_back(connect(player, &ReferencePlayerController::changed, this, &ReferenceControls::rebuild));
  }
  rebuild();
}

// Starts from nothing each time, since the number of buttons, their glyphs and their key labels
// can all change with the song or a player. The row stays empty without the local and YouTube
// players, because referenceKeyLabel and the play actions take both by reference.
void ReferenceControls::rebuild() {
  auto* layout = static_cast<QBoxLayout*>(this->layout());
  for (const auto& [target, button] : buttons_) delete button;
  buttons_.clear();
  if (!local_ || !youtube_) {
    updateGeometry();
    return;
  }
  const SongSummary& song = inputs_.song;
  const QList<ReferenceTarget> available = availableReferenceTargets(inputs_.hasLocalFile, song);
  const QColor secondary = themeForPainting(this).scheme.secondary;
  for (ReferenceTarget target : shownOrder()) {
    if (!hasTarget(available, target)) continue;
    // The local player is the default and the two cloud targets replace it. `spotify_` may be
    // null, in which case its button keeps the play look.
    const ReferencePlayerController* player = local_;
    if (target == ReferenceTarget::spotify) player = spotify_;
    if (target == ReferenceTarget::youtube) player = youtube_;
    const bool playing = playsSong(player, song);
    const RecordingLook look = lookOf(target);
    auto* button =
        new PlaybackButton(playing ? PlaybackGlyph::pause : look.glyph, kControlGlyph, kControlSlot, false, this);
    button->setObjectName(QString::fromLatin1(look.objectName));
    // The other buttons get no override and so take the icon colour of their surroundings.
    if (playing) button->setForeground(secondary);
    const std::optional<QString> keys =
        referenceKeyLabel(target, *local_, inputs_.hasLocalFile, song, spotify_, *youtube_);
    setShortcutTooltip(button, {playing ? look.pauseText : look.playText, keys.value_or(QString())});
    button->setAccessibleName(playing ? look.pauseText : look.playText);
    // Captures the target alone. The song and the players are read from the members at the click.
    connect(button, &QAbstractButton::clicked, this, [this, target] {
      if (local_ && youtube_)
        startRecording(this, target, *local_, inputs_.localAudio, inputs_.song, spotify_, *youtube_);
    });
    layout->addWidget(button);
    buttons_.emplace_back(target, button);
  }
  // updateGeometry tells a parent layout about the new size hint; adjustSize covers a widget that
  // sits in no layout.
  updateGeometry();
  adjustSize();
}

bool ReferenceControls::event(QEvent* event) {
  // The new parent may sit below other scopes, which can mean other players.
  if (event->type() == QEvent::ParentChange) readPlayers();
  return QWidget::event(event);
}

ReferenceMarks::ReferenceMarks(const SongSummary& song, bool hasLocalFile, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reference-marks"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QList<ReferenceTarget> available = availableReferenceTargets(hasLocalFile, song);
  for (ReferenceTarget target : shownOrder()) {
    if (hasTarget(available, target)) glyphs_.push_back(static_cast<int>(lookOf(target).glyph));
  }
  // Must follow the loop, because sizeHint counts the glyphs. Nothing updates them later, so
  // another song needs a new widget.
  setFixedSize(sizeHint());
}

QSize ReferenceMarks::sizeHint() const {
  if (glyphs_.empty()) return {0, 0};
  // Three marks give 3 * 24 + 2 * 2 = 76 by 18 + 2 * 2 = 22.
  return {static_cast<int>(glyphs_.size()) * kMarkSlot.width() + 2 * kMarksPadding,
          kMarkSlot.height() + 2 * kMarksPadding};
}

void ReferenceMarks::paintEvent(QPaintEvent*) {
  if (glyphs_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45));
  painter.drawRoundedRect(QRectF(rect()), kMarksCorner, kMarksCorner);
  for (int i = 0; i < static_cast<int>(glyphs_.size()); ++i) {
    const QRectF slot(kMarksPadding + i * kMarkSlot.width(), kMarksPadding, kMarkSlot.width(), kMarkSlot.height());
    // The first slot is centred on (14, 11), so its glyph box of 15 starts at (6.5, 3.5).
    const QPointF centre = slot.center();
    paintPlaybackGlyph(painter, static_cast<PlaybackGlyph>(glyphs_[i]),
                       QRectF(centre.x() - kMarkGlyph / 2, centre.y() - kMarkGlyph / 2, kMarkGlyph, kMarkGlyph),
                       Qt::white);
  }
}

// The entries are a snapshot: the key labels show the players' state when the menu was built and
// do not follow later changes.
std::vector<LibraryMenuEntry> referencePlayMenuItems(QWidget* context, LocalAudioPlayerController& local,
                                                     bool hasLocalFile, const LocalAudioRepository& localAudio,
                                                     const SongSummary& song) {
  std::vector<LibraryMenuEntry> entries;
  YoutubePlayerController* youtube = YoutubePlayerScope::maybeOf(context);
  if (!youtube) return entries;
  SpotifyPlayerController* spotify = SpotifyPlayerScope::maybeOf(context);
  const QList<ReferenceTarget> available = availableReferenceTargets(hasLocalFile, song);
  // An entry may be chosen after the view is gone; the guard is null by then and nothing starts.
  // The song is copied into the entry, but the players and the repository are kept as plain
  // pointers and must outlive it.
  const QPointer<QWidget> guard(context);
  for (ReferenceTarget target : shownOrder()) {
    if (!hasTarget(available, target)) continue;
    const std::optional<QString> keys = referenceKeyLabel(target, local, hasLocalFile, song, spotify, *youtube);
    entries.push_back(
        LibraryMenuEntry{.label = lookOf(target).playText,
                         .keysLabel = keys.value_or(QString()),
                         .height = 48,
                         .onChosen = [guard, target, local = &local, localAudio = &localAudio, song, spotify, youtube] {
                           if (guard) startRecording(guard, target, *local, localAudio, song, spotify, *youtube);
                         }});
  }
  return entries;
}

}  // namespace qv
