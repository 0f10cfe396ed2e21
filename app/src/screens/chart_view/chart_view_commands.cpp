// The chart view's commands that lead elsewhere: the stage view, the song
// editor, a setlist, the reference players, the song info and the end of
// the tour's stop; and the notes layer's, through the screen's hooks.

#include "core/background_task.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "screens/chart_view/chart_view_state.h"
#include "ui/foundation/band_scope.h"
#include "ui/foundation/navigator.h"
#include "ui/library_screen.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/playback/play_actions.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/song_info_dialog.h"

namespace qv::detail {

// Passes on the transpose and capo as the view has them now, so steps not yet saved carry over to
// the stage.
void ChartViewScreenState::perform() {
  if (!isMounted()) return;
  rememberLiveValues();
  PerformanceScreenInputs stage;
  stage.repositories = inputs_.repositories;
  stage.song = song_;
  if (const SetlistPlayContext* context = playContext()) {
    // Moves on stage move this view along, and through it the setlist.
    QPointer<ChartViewScreenState> self(this);
    // The stage holds this callback and may outlive the view, hence the QPointer and the mounted
    // test.
    stage.playContext = context->withIndexChanged([self](int position) {
      if (self && self->isMounted()) self->playthrough().goToIndex(position);
    });
  }
  stage.transpose = transposeSemitones_;
  stage.capo = capoFret_;
  runDetached(this, QStringLiteral("perform"), services_.openPerformance(&screen_, std::move(stage)));
}

void ChartViewScreenState::edit() {
  // editing() calls songEditScreen without a test of its own, so a missing one has to stop here.
  if (!isMounted() || !services_.songEditScreen) return;
  runDetached(this, QStringLiteral("edit song"), editing());
}

QCoro::Task<> ChartViewScreenState::editing() {
  QPointer<ChartViewScreenState> self(this);
  std::function<QCoro::Task<>()> action = [self]() -> QCoro::Task<> {
    // The inner lambda captures nothing and gets the pointer as a parameter. Parameters are kept
    // in the coroutine's frame, while captures stay in the lambda object, which may be gone when
    // the coroutine resumes.
    return [](QPointer<ChartViewScreenState> state) -> QCoro::Task<> {
      if (!state) co_return;
      SongEditScreenInputs inputs;
      inputs.repositories = state->inputs().repositories;
      inputs.bandId = state->song().bandId;
      inputs.song = state->song();
      inputs.openFilePicker = false;
      // Holds copies of the screen factory and its inputs, so the editor can be built without
      // reading the view again.
      std::function<QWidget*()> build = [open = state->services().songEditScreen, inputs] { return open(inputs); };
      QCoro::Task<> pushed = pushLibraryScreen(&state->screen(), std::move(build));
      co_await std::move(pushed);
      // The view can close during each wait, so it is tested again before every further use.
      if (!state || !state->isMounted()) co_return;
      QCoro::Task<std::optional<Song>> reading = state->inputs().repositories->songs().getById(state->song().id);
      const std::optional<Song> row = co_await std::move(reading);
      // The song is read from the store again after the editor. A row that is missing or deleted
      // leaves the view showing what it had.
      if (!row || row->deleted || !state || !state->isMounted()) co_return;
      state->applySongUpdate(*row);
      state->loadReferenceLinks();
      state->pdfHost().loadPdfChart();
    }(self);
  };
  QCoro::Task<> guarded = guardLocalEdit(std::move(action));
  co_await std::move(guarded);
}

void ChartViewScreenState::addCurrentSongToSetlist() {
  if (!services_.addSongsToSetlist || !canEditSetlistsOf(&screen_)) return;
  // The service takes a list of songs, so the open song goes in as a list of one.
  runDetached(this, QStringLiteral("add to setlist"),
              services_.addSongsToSetlist(&screen_, song_.bandId, inputs_.repositories, {song_.toSummary()}, true));
}

namespace {

// The players a reference action needs, when the root placed them.
struct ChartReferencePlayers {
  LocalAudioPlayerController* local = nullptr;
  SpotifyPlayerController* spotify = nullptr;
  YoutubePlayerController* youtube = nullptr;
  // Spotify is left out on purpose of this test: it is passed on as a pointer that may be null,
  // while the callers dereference the other two.
  bool ready() const { return local && youtube; }
};

ChartReferencePlayers chartReferencePlayers(const QWidget* view) {
  // The values fill the struct by position, so their order must follow the order of its fields.
  return {AudioPlayerScope::maybeOf(view), SpotifyPlayerScope::maybeOf(view), YoutubePlayerScope::maybeOf(view)};
}

}  // namespace

void ChartViewScreenState::invokePlayer() {
  const ChartReferencePlayers players = chartReferencePlayers(&screen_);
  if (!players.ready()) return;
  runDetached(this, QStringLiteral("toggle reference"),
              toggleReference(&screen_, *players.local, inputs_.repositories->localAudio(), song_.toSummary(),
                              players.spotify, *players.youtube));
}

void ChartViewScreenState::invokeSecondaryPlayer() {
  const ChartReferencePlayers players = chartReferencePlayers(&screen_);
  if (!players.ready()) return;
  runDetached(this, QStringLiteral("toggle secondary reference"),
              toggleSecondaryReference(&screen_, *players.local, inputs_.repositories->localAudio(), song_.toSummary(),
                                       players.spotify, *players.youtube));
}

void ChartViewScreenState::toggleLocalAudio() {
  const ChartReferencePlayers players = chartReferencePlayers(&screen_);
  // A song without local audio has nothing to toggle, whatever players are there.
  if (!localAudio_ || !players.ready()) return;
  runDetached(this, QStringLiteral("toggle local audio"),
              qv::toggleLocalAudio(&screen_, *players.local, inputs_.repositories->localAudio(), song_.toSummary(),
                                   players.spotify, *players.youtube));
}

void ChartViewScreenState::playYoutube() {
  const ChartReferencePlayers players = chartReferencePlayers(&screen_);
  if (!players.ready()) return;
  runDetached(this, QStringLiteral("play YouTube"),
              playYoutubeVideo(&screen_, *players.local, song_.toSummary(), players.spotify, *players.youtube));
}

void ChartViewScreenState::playSpotify() {
  const ChartReferencePlayers players = chartReferencePlayers(&screen_);
  if (!players.ready()) return;
  runDetached(this, QStringLiteral("play Spotify"),
              playSpotifyTrack(&screen_, *players.local, song_.toSummary(), players.spotify, *players.youtube));
}

// Seeks the first player with a loaded track, in the order of presentReferencePlayers(), and
// leaves the rest alone. A negative number is passed on as it is, and with no track loaded nothing
// happens.
void ChartViewScreenState::seekReferenceBy(int seconds) {
  for (ReferencePlayerController* player : presentReferencePlayers()) {
    if (!player->hasTrackLoaded()) continue;
    runDetached(this, QStringLiteral("seek reference"), seekBy(*player, std::chrono::seconds(seconds)));
    return;
  }
}

void ChartViewScreenState::showSongInfo() {
  if (isMounted()) runDetached(this, QStringLiteral("song info"), showingSongInfo());
}

QCoro::Task<> ChartViewScreenState::showingSongInfo() {
  const StillThere alive(this);
  // This copy fixes which song the dialog is about, as song_ can change during the waits below.
  const Song song = song_;
  std::optional<Song> original;
  if (song.conflictOf) {
    QCoro::Task<std::optional<Song>> reading = inputs_.repositories->songs().getById(*song.conflictOf);
    std::optional<Song> row = co_await std::move(reading);
    // An original that is gone or deleted counts as none, and the dialog then gets no way to open
    // it.
    if (row && !row->deleted) original = std::move(row);
  }
  // Needed before inputs_ is read on the next line, since the wait above may have outlived the
  // view.
  if (!alive) co_return;
  QCoro::Task<QList<BandMemberInfo>> rostering = songInfoMembers(inputs_.memberStoreFactory, song.bandId);
  const QList<BandMemberInfo> members = co_await std::move(rostering);
  // If the view has moved to another song by now, the dialog would describe the wrong one, so it
  // is not opened.
  if (!alive || !isMounted() || song_.id != song.id) co_return;
  // Stays empty without an original. Otherwise it holds its own copy of the song and a guarded
  // pointer, as it runs when the user asks for it.
  std::function<void()> openOriginal;
  if (original) {
    openOriginal = [self = QPointer<ChartViewScreenState>(this), source = *original] {
      if (self && self->isMounted()) self->enterSong(source, std::nullopt);
    };
  }
  QCoro::Task<> showing = showSongInfoDialog(&screen_, members, std::move(openOriginal), original, song);
  co_await std::move(showing);
}

void ChartViewScreenState::finishChartCoachStop() {
  // A tour set in the services takes the place of the shared instance.
  FirstRunCoachTour& tour = services_.coachTour ? *services_.coachTour : FirstRunCoachTour::instance();
  // The tour hears of the step before the pop, which leaves this view.
  tour.notifyAdvance(CoachMarkStopId::chartEditControl);
  if (Navigator* navigator = Navigator::of(&screen_); navigator && navigator->canPop()) navigator->pop();
}

}  // namespace qv::detail
