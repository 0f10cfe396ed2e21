/*
 * Carries a song from its stored text to the chart on screen and keeps it current while the screen
 * is open. originalParsed_ is the text as stored, parsed_ is derived from it by transposition and
 * capo, and displayParsed_ is what chord help's instrument needs; each step reads the one before,
 * so the order of the calls matters. enterSong replaces everything tied to a song, while
 * applySongUpdate takes in a changed row and keeps the user's transposition. Background reads and
 * writes run as detached coroutines that check, after each wait, whether the state still exists
 * before they touch it. Changes reach the screen through changed(), and dispose() ends the watches
 * and companions.
 */
#include "screens/chart_view/chart_view_state.h"

#include "chordpro/chord.h"
#include "chordpro/chordpro_parser.h"
#include "chordpro/duration.h"
#include "chords/unique_chords.h"
#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "core/log.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_registry.h"
#include "records/entity_limits.h"
#include "repositories/local_audio_repository.h"
#include "repositories/repositories.h"
#include "repositories/song_repository.h"
#include "screens/chart_view/chart_view_layout.h"
#include "sync/song_local_edit.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/navigator.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/widgets/message_bar_host.h"

#include <algorithm>
#include <utility>

namespace qv::detail {
namespace {

// Names under which the display choices are stored. A switch with no stored value keeps its
// field's default, so chords, comments and notes start shown and chord help starts hidden.
const QString kChartShowNotesKey = QStringLiteral("show_notes");
const QString kChartChordHelpVisibleKey = QStringLiteral("chord_help_visible");
const QString kChartShowChordsKey = QStringLiteral("show_chords");
const QString kChartShowCommentsKey = QStringLiteral("show_comments");
const QString kChartChordHelpInstrumentKey = QStringLiteral("chord_help_instrument");
const QString kChartChordHelpEnabledKey = QStringLiteral("chord_help_instruments_enabled");

// "true" and "false" set a switch; anything else leaves it.
void applyChartSwitch(const SettingsMap& values, const QString& key, bool& flag) {
  const QString* value = values.get(key);
  if (!value) return;
  if (*value == u"true") flag = true;
  if (*value == u"false") flag = false;
}

// Turns the stored name into an instrument. A missing or unknown name gives guitar, and "bass"
// without a number means the four-string one.
ChordDiagramInstrument storedChordHelpInstrument(const std::optional<QString>& stored) {
  const QString value = stored.value_or(QString());
  if (value == u"piano") return ChordDiagramInstrument::piano;
  if (value == u"bass") return ChordDiagramInstrument::bass4;
  if (value == u"bass5") return ChordDiagramInstrument::bass5;
  if (value == u"bass6") return ChordDiagramInstrument::bass6;
  if (value == u"ukulele") return ChordDiagramInstrument::ukulele;
  if (value == u"baritone_ukulele") return ChordDiagramInstrument::ukuleleBaritone;
  return ChordDiagramInstrument::guitar;
}

// Keeps an offstage probe chart alive exactly as long as the probe using
// it.
class ChartViewProbeChartHolder final : public QObject {
 public:
  ChartViewProbeChartHolder(std::unique_ptr<ChordProProbeChart> chart, QObject* parent)
      : QObject(parent), chart_(std::move(chart)) {}

 private:
  std::unique_ptr<ChordProProbeChart> chart_;
};

}  // namespace

// The callback drops its own timer first, so running() is false once the threshold has passed. The
// recording is detached without an owner, so it isn't tied to the screen that started it.
void PracticeDayTimer::start() {
  timer_ = timers_.start(kThreshold, [this] {
    timer_.reset();
    runDetached(QStringLiteral("chart view practice day"), prompt_.recordActiveDay());
  });
}

// settings_ shares ownership of the whole repositories object while pointing at the settings
// inside it, so holding settings_ alone keeps the repositories alive. Without a review prompt
// among the services, the shared instance is used.
ChartViewScreenState::ChartViewScreenState(ChartViewScreen& screen, ChartViewInputs inputs, ChartViewServices services)
    : screen_(screen),
      inputs_(std::move(inputs)),
      services_(std::move(services)),
      settings_(inputs_.repositories, &inputs_.repositories->settings()),
      autoscroller_(chartScroll_, *settings_, services_.makeTicker, *services_.timers, this, [this] { changed(); }),
      spotify_([repositories = inputs_.repositories]() -> const OEmbedCacheRepository& {
        return repositories->oembedCache();
      }),
      practiceDayTimer_(services_.reviewPrompt ? *services_.reviewPrompt : ReviewPrompt::instance(),
                        *services_.timers) {
  playthrough_ = std::make_unique<SetlistPlaythrough>(*this);
  metronome_ = std::make_unique<MetronomeHost>(
      *this, MetronomeHostServices{services_.timers, services_.makeTicker, services_.clicks});
  rowWatcher_ = std::make_unique<SongRowWatcher>(*this);
  pdfHost_ = std::make_unique<PdfChartHost>(*this, this, *services_.timers);
  autoFit_ = std::make_unique<ChartAutoFitHost>(&screen_, *this, settings_, *services_.timers);
  song_ = inputs_.song;
  // One parse serves all three charts until a song is entered. They share the same object, so
  // there is a chart to draw before any transposition has been worked out.
  originalParsed_ = parseChordPro(song_.chordproBody);
  parsed_ = originalParsed_;
  displayParsed_ = originalParsed_;
}

ChartViewScreenState::~ChartViewScreenState() { dispose(); }

// The play-through has to be set up first, because playContext() asks it for the context whose
// saved revision is watched here. A screen opened without a context makes no such connection.
void ChartViewScreenState::start() {
  practiceDayTimer_.start();
  playthrough_->initPlaythrough(inputs_.playContext, inputs_.song);
  if (const SetlistPlayContext* context = playContext()) {
    if (SetlistRevision* revision = context->savedRevision()) {
      connect(revision, &SetlistRevision::changed, this, [this] { savedOverridesChanged(); });
    }
  }
  // The lookup captures the repositories rather than this, so it holds what it needs however long
  // the play-through keeps it.
  std::shared_ptr<const Repositories> repositories = inputs_.repositories;
  playthrough_->initLibrarySequence(inputs_.librarySequence, [repositories](QString songId) {
    return repositories->songs().getById(std::move(songId));
  });
  loadReferenceLinks();
  metronome_->loadMetronomeSettings();
  watchBandTags();
  runDetached(this, QStringLiteral("chart view display settings"), loadDisplaySettings());
  runDetached(this, QStringLiteral("chart view chord help instrument"), loadChordHelpInstrumentState());
  pdfHost_->syncShortcutRegistration();
  bindReanchorCancel();
}

// May run many times: the route, Spotify and length watches are refreshed on each call, while
// dependenciesReady_ lets the check for a stale player be scheduled once.
void ChartViewScreenState::dependenciesChanged() {
  if (!isMounted()) return;
  subscribeRoute();
  spotify_.dependenciesChanged(&screen_);
  watchReferenceLengths();
  if (dependenciesReady_) return;
  dependenciesReady_ = true;
  // The opening song's id is copied here, so the delayed check compares players with that song and
  // doesn't read song_ when it runs.
  afterFirstFrame(&screen_, [this, songId = inputs_.song.id] {
    if (isMounted()) stopStaleReference(songId);
  });
}

// The flag makes a second call harmless, as the destructor calls this too. It is set before
// anything is torn down, so isMounted() is already false for a hook or a resumed coroutine that
// asks during the steps below.
void ChartViewScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (const SetlistPlayContext* context = playContext()) {
    if (SetlistRevision* revision = context->savedRevision()) disconnect(revision, nullptr, this, nullptr);
  }
  practiceDayTimer_.cancel();
  unwatchReferenceLengths();
  bandTagsSubscription_.cancel();
  notesSubscription_.cancel();
  rowWatcher_->disposeSongRowWatch();
  AppShortcutRegistry::unregisterScreen(kChartViewScreenName, this);
  metronome_->disposeMetronomeHost();
  if (ChartAutoscroller* autoscroller = autoscroller_.made()) autoscroller->dispose();
  pdfHost_->disposePdfChartHost();
  autoFit_->disposeChartAutoFit();
  chordHelpScroll_.setArea(nullptr);
  chartScroll_.setArea(nullptr);
}

// ------------------------------------------------------------- derived

std::optional<QString> ChartViewScreenState::effectiveKey() const {
  // The null entry leaves a setlist's key override out: this is the song's own key. The override
  // comes in as an offset from this key in enterSong, and counting it here as well would apply it
  // twice.
  return resolveEffectiveKey(static_cast<const SetlistEntry*>(nullptr), song_.songKey, *originalParsed_);
}

// Unlike the key, the tempo is resolved with the play context, so a setlist can have a say in it.
std::optional<qint64> ChartViewScreenState::effectiveTempo() const {
  return resolveEffectiveTempo(playContext(), song_, *originalParsed_);
}

QString ChartViewScreenState::timeSignature() const { return resolveTimeSignature(*originalParsed_); }

int ChartViewScreenState::beatsPerBar() const { return resolveBeatsPerBar(*originalParsed_); }

int ChartViewScreenState::declaredCapo() const { return resolveDeclaredCapoFret(*originalParsed_); }

ChordDiagramInstrument ChartViewScreenState::displayedInstrument() const {
  return chordHelpVisible_ ? chordHelpInstrument_ : ChordDiagramInstrument::guitar;
}

// The guitar uses the chart's capo, and each other instrument has its own, 0 until one is set.
// With capoFret_ at 3 and no entry for the ukulele, showing the ukulele gives 0 and hiding chord
// help gives 3 again.
int ChartViewScreenState::displayCapo() const {
  const ChordDiagramInstrument shown = displayedInstrument();
  if (shown == ChordDiagramInstrument::guitar) return capoFret_;
  const auto it = instrumentCapos_.find(shown);
  return it == instrumentCapos_.end() ? 0 : it->second;
}

bool ChartViewScreenState::pdfShown() const { return pdfHost_->pdfChartFile().has_value(); }

// Text made up of nothing but white space counts as blank, which also suspends the auto-fit.
bool ChartViewScreenState::chartBlank() const { return song_.chordproBody.trimmed().isEmpty(); }

void ChartViewScreenState::setChartFitsViewport(bool fits) {
  if (fits == chartFitsViewport_) return;
  chartFitsViewport_ = fits;
  Q_EMIT fitsChanged();
}

// ---------------------------------------------------------------- song

void ChartViewScreenState::watchSongRow(const QString& songId) {
  // Cleared for each song watched, so that the removal of this one is handled even if an earlier
  // removal was.
  purgeHandled_ = false;
  rowWatcher_->watchSongRow(songId);
}

void ChartViewScreenState::retranspose() {
  // Starts from the stored chart each time, so offsets don't add up: going from 2 to 3 semitones
  // transposes the original by 3, not the shown chart by 3 more.
  parsed_ = originalParsed_->transposeInKey(transposeSemitones_, capoFret_, soundingKey_);
}

void ChartViewScreenState::enterSong(const Song& song, const std::optional<SetlistEntry>& entry) {
  ++notesToggleSerial_;
  // The song entered on opening was parsed with the state. Any later entry
  // gets a parse of its own, even of the same text: the views tell the
  // songs they show apart by their parsed chart.
  const bool parsedAlready =
      std::exchange(openingParsed_, false) && song.id == song_.id && song.chordproBody == song_.chordproBody;
  // The exchange stands first in the condition above, so the first entry uses up the opening parse
  // whether or not its song and text match.
  if (!parsedAlready) originalParsed_ = parseChordPro(song.chordproBody);
  song_ = song;
  tagDisplay_ = SongTagDisplay::of(song.tags, *bandTags_);
  // Forgets the last reported length, so a player has to confirm its length anew for this song
  // before it can fill in a duration.
  lastReferenceLengthMs_ = 0;
  lastReferencePlayer_ = nullptr;
  durationCheckedChart_.reset();
  watchSongRow(song.id);
  // Needs song_ and originalParsed_ of the new song, since effectiveKey() and declaredCapo() read
  // them. retranspose() below in turn needs this key.
  soundingKey_ = soundingKeyForDisplay(*originalParsed_, effectiveKey(), declaredCapo());
  const SetlistEntry* setlistEntry = entry ? &*entry : nullptr;
  transposeSemitones_ = signedTransposeOffset(effectiveKey(), setlistEntry ? setlistEntry->keyOverride : std::nullopt);
  // Values set live during the play-through win over the setlist's saved overrides, which win over
  // the chart's own.
  const std::optional<SetlistLiveValues> live = playthrough_->liveValues();
  if (live) transposeSemitones_ = live->transpose;
  // Marks a capo that came from the user or the setlist; applySongUpdate then leaves it alone
  // instead of following the chart's declared capo.
  capoChosen_ = live.has_value() || (setlistEntry && setlistEntry->capoOverride.has_value());
  // A live capo is held to frets 0 to 11, so 14 becomes 11 and -1 becomes 0.
  capoFret_ = live ? std::clamp(live->capo, 0, 11) : resolveCapoFret(*originalParsed_, setlistEntry);
  // Has to come before recomputeChordHelp(), which reads these through displayCapo() and would
  // otherwise use the previous song's capo.
  instrumentCapos_.clear();
  retranspose();
  recomputeChordHelp();
  // The previous song's notes are emptied and resolved at once, so none of them is drawn on the
  // new chart while the new notes are being read.
  notes_.clear();
  recomputeResolvedNotes();
  watchNotes(song.id);
  runDetached(this, QStringLiteral("chart view notes"), loadNotes());
  localAudio_.reset();
  pdfHost_->resetPdfChart();
  autoFit_->enterSongAutoFit(song.id);
  metronome_->stopMetronome();
  metronomePaused_ = false;
  // Stops an autoscroller that already exists; one not made yet has nothing to stop. The call
  // below then gets or makes it to load this song's speed.
  if (ChartAutoscroller* autoscroller = autoscroller_.made()) autoscroller->stop();
  runDetached(this, QStringLiteral("chart view autoscroll speed"),
              autoscroller().loadFor(song_, inputs_.repositories->songs()));
  metronome_->refreshMetronomeViews();
  Q_EMIT changed();
}

// Call after retranspose(), as the guitar case shares parsed_ as it stands. Another instrument
// gets its own transposition from the stored chart: with a guitar capo of 2 and none on the
// ukulele, parsed_ is worked out for capo 2 and displayParsed_ for capo 0. The chord list follows
// from the result.
void ChartViewScreenState::recomputeChordHelp() {
  if (displayedInstrument() == ChordDiagramInstrument::guitar) {
    displayParsed_ = parsed_;
  } else {
    displayParsed_ = originalParsed_->transposeInKey(transposeSemitones_, displayCapo(), soundingKey_);
  }
  chordHelpChords_ = uniqueDisplayedChords(*displayParsed_, displayCapo(), declaredCapo());
}

// Takes in a new row of the song already shown. The transposition stays as it is, and so does a
// chosen capo; otherwise the capo follows what the new text declares.
void ChartViewScreenState::applySongUpdate(const Song& row) {
  // Counted against the old text. After recomputeResolvedNotes() the number is already the new
  // one, and the difference reported at the end would be lost.
  const int orphansBefore = orphanNoteCount();
  song_ = row;
  tagDisplay_ = SongTagDisplay::of(row.tags, *bandTags_);
  originalParsed_ = parseChordPro(row.chordproBody);
  soundingKey_ = soundingKeyForDisplay(*originalParsed_, effectiveKey(), declaredCapo());
  if (!capoChosen_) capoFret_ = declaredCapo();
  retranspose();
  recomputeResolvedNotes();
  autoFit_->chartBodyChangedAutoFit();
  recomputeChordHelp();
  metronome_->refreshMetronomeViews();
  Q_EMIT changed();
  maybeShowOrphanDeltaSnackbar(orphansBefore);
}

void ChartViewScreenState::didChangePlayEntry(const SetlistPlayEntry& playEntry) {
  stopStaleReference(playEntry.song.id);
  loadReferenceLinks();
}

const SongRepository& ChartViewScreenState::watchedSongs() const { return inputs_.repositories->songs(); }

void ChartViewScreenState::handleSongRowPurged() {
  if (!isMounted() || purgeHandled_) return;
  purgeHandled_ = true;
  // Looked up while the screen is still in its window, because the steps below take its route away
  // and the message has to appear on what remains.
  MessageBarHost* messages = MessageBarHost::of(&screen_);
  if (Navigator* navigator = Navigator::of(&screen_)) {
    // Removes the screen's own route, wherever it lies in the stack. Popping the top is the
    // fallback for when that route can't be found.
    if (QWidget* route = enclosingRoute(&screen_); route && navigator->isRoute(route)) {
      navigator->removeRoute(route);
    } else if (navigator->canPop()) {
      navigator->pop();
    }
  }
  if (messages) {
    messages->removeCurrentMessage();
    messages->showMessage(QStringLiteral("\"%1\" was removed while you were viewing it.").arg(song_.title));
  }
}

// Edits may nest, so guardDepth_ counts them and the outermost one reads the postponed notes. A
// failure is kept until the count is lowered and then passed on to the caller; without that, one
// failed edit would hold back the notes refresh for good. The state may be gone after the wait,
// hence the check before any member is touched.
QCoro::Task<> ChartViewScreenState::guardLocalEdit(std::function<QCoro::Task<>()> action) {
  const StillThere alive(this);
  ++guardDepth_;
  std::exception_ptr failure;
  try {
    QCoro::Task<> guarded = rowWatcher_->guardLocalEdit(std::move(action));
    co_await std::move(guarded);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) {
    --guardDepth_;
    // Notes that changed meanwhile are read once the last edit ended.
    if (guardDepth_ == 0 && notesRefreshPending_ && !reanchorNote_ && isMounted()) {
      runDetached(this, QStringLiteral("chart view notes"), loadNotes());
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void ChartViewScreenState::didPushNext() {
  metronome_->stopMetronome();
  metronomePaused_ = false;
  Q_EMIT changed();
}

// Returns the keyboard to the chart. In a play context the screen is also laid out again, as
// overrides may have been saved while another route covered it.
void ChartViewScreenState::didPopNext() {
  screen_.layout().focusChart();
  if (playContext()) savedOverridesChanged();
}

void ChartViewScreenState::savedOverridesChanged() {
  if (isMounted()) Q_EMIT changed();
}

// ------------------------------------------------------------ settings

QCoro::Task<> ChartViewScreenState::loadDisplaySettings() {
  const StillThere alive(this);
  // A copy of the pointer held by the coroutine, so the repository outlives the wait even if this
  // state doesn't.
  const std::shared_ptr<const SettingsRepository> settings = settings_;
  QCoro::Task<SettingsMap> reading =
      settings->getMany({kChartShowNotesKey, kChartChordHelpVisibleKey, kChartShowChordsKey, kChartShowCommentsKey});
  const SettingsMap values = co_await std::move(reading);
  // The order matters: isMounted() reads a member, so alive has to be tested first.
  if (!alive || !isMounted()) co_return;
  applyChartSwitch(values, kChartShowNotesKey, showNotes_);
  applyChartSwitch(values, kChartChordHelpVisibleKey, chordHelpVisible_);
  applyChartSwitch(values, kChartShowChordsKey, showChords_);
  applyChartSwitch(values, kChartShowCommentsKey, showComments_);
  // Needed because chordHelpVisible_ may have changed, and it decides which instrument, and so
  // which capo, the drawn chart is for.
  recomputeChordHelp();
  Q_EMIT changed();
}

QCoro::Task<> ChartViewScreenState::loadChordHelpInstrumentState() {
  const StillThere alive(this);
  const std::shared_ptr<const SettingsRepository> settings = settings_;
  QCoro::Task<SettingsMap> reading = settings->getMany({kChartChordHelpInstrumentKey, kChartChordHelpEnabledKey});
  const SettingsMap values = co_await std::move(reading);
  if (!alive || !isMounted()) co_return;
  const QString* enabled = values.get(kChartChordHelpEnabledKey);
  chordHelpInstruments_ =
      parseChordDiagramInstrumentsEnabled(enabled ? std::optional<QString>(*enabled) : std::nullopt);
  // An instrument picked by the user while the settings were being read wins over the stored one.
  if (!chordHelpInstrumentChosen_) {
    const QString* stored = values.get(kChartChordHelpInstrumentKey);
    chordHelpInstrument_ = storedChordHelpInstrument(stored ? std::optional<QString>(*stored) : std::nullopt);
  }
  // An instrument that isn't enabled gives way to the first enabled one: a stored "bass5" with
  // just guitar and ukulele enabled ends up as whichever of the two the list puts first. front()
  // relies on the set having at least one member.
  if (!chordHelpInstruments_.contains(chordHelpInstrument_))
    chordHelpInstrument_ = chordHelpInstruments_.toList().front();
  recomputeChordHelp();
  Q_EMIT changed();
}

// Reads just the enabled set again. The current instrument stays if it is still enabled, and the
// stored choice isn't consulted.
QCoro::Task<> ChartViewScreenState::reloadChordHelpInstrumentsEnabled() {
  const StillThere alive(this);
  const std::shared_ptr<const SettingsRepository> settings = settings_;
  QCoro::Task<std::optional<QString>> reading = settings->get(kChartChordHelpEnabledKey);
  const std::optional<QString> enabled = co_await std::move(reading);
  if (!alive || !isMounted()) co_return;
  chordHelpInstruments_ = parseChordDiagramInstrumentsEnabled(enabled);
  if (!chordHelpInstruments_.contains(chordHelpInstrument_))
    chordHelpInstrument_ = chordHelpInstruments_.toList().front();
  recomputeChordHelp();
  Q_EMIT changed();
}

void ChartViewScreenState::storeSetting(const QString& key, const QString& value) {
  // The lambda captures nothing and takes all it needs as parameters, since those are copied into
  // the coroutine. Captures would live in the lambda object, which is gone before the write ends.
  auto write = [](std::shared_ptr<const SettingsRepository> settings, QString name, QString stored,
                  QPointer<ChartViewScreenState> self) -> QCoro::Task<> {
    try {
      QCoro::Task<> writing = settings->set(name, stored);
      co_await std::move(writing);
    } catch (const std::exception& error) {
      // One line for the life of the screen: a failing disk would fill the log.
      if (self && !self->settingWriteFailureLogged_) {
        self->settingWriteFailureLogged_ = true;
        debugLog(QStringLiteral("chart view setting %1 not stored: %2").arg(name, QString::fromUtf8(error.what())));
      }
    }
  };
  runDetached(QStringLiteral("chart view setting"), write(settings_, key, value, QPointer<ChartViewScreenState>(this)));
}

// Follows all songs of the opening song's band, because the tag colours depend on the band as a
// whole. The tags are replaced on every report, but the screen is laid out again just when this
// song's colours differ, so edits to other songs mostly pass unnoticed.
void ChartViewScreenState::watchBandTags() {
  bandTagsSubscription_.cancel();
  const QPointer<ChartViewScreenState> self(this);
  bandTagsSubscription_ =
      abandonWatchOnExit(QStringLiteral("chart view band tags"),
                         inputs_.repositories->songs().watchAllSummaries(inputs_.song.bandId))
          .listen(Observer<QList<SongSummary>>{[self](const QList<SongSummary>& summaries) {
                                                 if (!self || !self->isMounted()) return;
                                                 const QList<int> before = self->tagDisplay_.colors();
                                                 self->bandTags_ = BandTags::of(summaries);
                                                 self->tagDisplay_ = self->tagDisplay_.withColors(*self->bandTags_);
                                                 if (self->tagDisplay_.colors() != before) Q_EMIT self->changed();
                                               },
                                               reportWatchStreamError,
                                               {}});
}

// ---------------------------------------------------------- references

void ChartViewScreenState::loadReferenceLinks() {
  runDetached(this, QStringLiteral("chart view local audio"), loadLocalAudio(song_.id));
}

QCoro::Task<> ChartViewScreenState::loadLocalAudio(QString songId) {
  const StillThere alive(this);
  QCoro::Task<std::optional<LocalAudioRef>> reading = inputs_.repositories->localAudio().getForSong(songId);
  std::optional<LocalAudioRef> ref = co_await std::move(reading);
  // The user may have moved on during the read, and this result belongs to the song it was asked
  // for.
  if (!alive || !isMounted() || song_.id != songId) co_return;
  localAudio_ = std::move(ref);
  Q_EMIT changed();
}

// Players whose scope is absent are left out. The fixed order lets watchReferenceLengths() compare
// two lists position by position.
std::vector<ReferencePlayerController*> ChartViewScreenState::presentReferencePlayers() const {
  std::vector<ReferencePlayerController*> players;
  if (ReferencePlayerController* youtube = YoutubePlayerScope::maybeOf(&screen_)) players.push_back(youtube);
  if (ReferencePlayerController* spotify = SpotifyPlayerScope::maybeOf(&screen_)) players.push_back(spotify);
  if (ReferencePlayerController* local = AudioPlayerScope::maybeOf(&screen_)) players.push_back(local);
  return players;
}

void ChartViewScreenState::stopStaleReference(const QString& songId) {
  for (ReferencePlayerController* player : presentReferencePlayers()) {
    // A player that holds no song is left alone, and so is one that holds this song, which plays
    // on.
    const std::optional<QString> held = player->songId();
    if (held && *held != songId) runDetached(this, QStringLiteral("stop stale reference"), player->stop());
  }
}

void ChartViewScreenState::watchReferenceLengths() {
  const std::vector<ReferencePlayerController*> players = presentReferencePlayers();
  // With the same players in the same order the connections are kept, so repeated dependency
  // changes don't connect a player twice.
  bool same = players.size() == referenceLengthListeners_.size();
  for (size_t i = 0; same && i < players.size(); ++i) same = referenceLengthListeners_[i].first == players[i];
  if (same) return;
  unwatchReferenceLengths();
  for (ReferencePlayerController* player : players) {
    const QMetaObject::Connection connection = connect(&player->progressNotifier(), &PlaybackNotifier::changed, this,
                                                       [this, watched = QPointer<ReferencePlayerController>(player)] {
                                                         if (watched) onReferenceLength(watched);
                                                       });
    referenceLengthListeners_.emplace_back(player, connection);
  }
}

void ChartViewScreenState::unwatchReferenceLengths() {
  for (const auto& [player, connection] : referenceLengthListeners_) disconnect(connection);
  referenceLengthListeners_.clear();
}

// Fills in a missing song duration from the player's track length. A length counts once the same
// player reports it twice in a row: after 0, 215400 and 215400 ms the third report goes on, and
// 215.4 s is rounded to 215. The checked chart is remembered by its text, so an edited chart is
// looked at again.
void ChartViewScreenState::onReferenceLength(ReferencePlayerController* player) {
  if (fillingDuration_ || durationCheckedChart_ == song_.chordproBody) return;
  if (player->songId() != song_.id || !player->isPlaying()) return;
  const qint64 lengthMs = player->duration().count() / 1000;
  if (lengthMs != lastReferenceLengthMs_ || player != lastReferencePlayer_) {
    lastReferenceLengthMs_ = lengthMs;
    lastReferencePlayer_ = player;
    return;
  }
  if (song_.durationSeconds) {
    durationCheckedChart_ = song_.chordproBody;
    return;
  }
  // These conditions can pass, so the chart isn't marked as checked and a later report tries
  // again.
  if (!canEdit_ || rowWatcher_->songRowUpdatesHeld() || reanchorNote_ || !pdfHost_->pdfChartLoaded() || pdfShown()) {
    return;
  }
  if (!player->reportsTrackLength()) return;
  const std::optional<int> seconds =
      parseDurationSeconds(QString::number(static_cast<qint64>(std::llround(static_cast<double>(lengthMs) / 1000.0))));
  if (!seconds) return;
  // Set before the task starts, so that progress reports arriving during the write don't start
  // another one.
  fillingDuration_ = true;
  runDetached(&screen_, QStringLiteral("chart view duration fill"), fillMissingDuration(song_.id, *seconds));
}

QCoro::Task<> ChartViewScreenState::fillMissingDuration(QString songId, qint64 seconds) {
  const StillThere alive(this);
  std::optional<Song> written;
  try {
    QCoro::Task<std::optional<Song>> filling = fillMissingSongDuration(*inputs_.repositories, seconds, songId);
    written = co_await std::move(filling);
  } catch (const InputLimitException&) {
    // A length beyond the limits is treated like a write that didn't happen: the chart is marked
    // as checked below and isn't tried on every report.
    written.reset();
  } catch (...) {
    if (alive) fillingDuration_ = false;
    throw;
  }
  if (!alive) co_return;
  // Cleared before the song is compared, since the flag belongs to the state: left set after a
  // change of song, it would block filling for the next ones.
  fillingDuration_ = false;
  if (!isMounted() || song_.id != songId) co_return;
  if (!written) {
    durationCheckedChart_ = song_.chordproBody;
  } else if (!rowWatcher_->songRowUpdatesHeld() && !reanchorNote_) {
    applySongUpdate(*written);
  }
}

// --------------------------------------------------------------- hooks

QWidget* ChartViewScreenState::metronomeHostView() const { return &screen_; }

DriftPdfChartRepository ChartViewScreenState::pdfChartRepository() const { return inputs_.repositories->pdfCharts(); }

// Joins the values that affect how the chart is laid out, for example "2|0|true|true|false|5|1|3"
// for 2 semitones, no capo and notes hidden. A new setting that alters the layout has to be added
// here to count as a change.
QString ChartViewScreenState::autoFitLayoutFingerprint() const {
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringList{QString::number(transposeSemitones_),
                     QString::number(displayCapo()),
                     flag(showChords_),
                     flag(showComments_),
                     flag(showNotes_),
                     QString::number(notesRevision_),
                     QString::number(authorNames_.size()),
                     QString::number(screen_.layout().chartFontIndex())}
      .join(u'|');
}

std::unique_ptr<AutoFitProbe> ChartViewScreenState::buildAutoFitProbe() {
  const QSize size = screen_.layout().chartAreaSize();
  // An area without a size can't be measured against, so there is no probe yet.
  if (size.isEmpty()) return nullptr;
  ChordProViewParams params = screen_.layout().chartParams();
  params.chordPosition = autoFit_->autoFitChordPosition();
  auto chart = std::make_unique<ChordProProbeChart>(params, screen_.layout().chartStyle(), size, &screen_);
  auto probe = std::make_unique<AutoFitProbe>(*chart);
  // The probe refers to the chart, and the holder is its child: Qt deletes children in the base
  // destructor, after the probe's own has run, so the chart outlasts every use of it.
  new ChartViewProbeChartHolder(std::move(chart), probe.get());
  return probe;
}

}  // namespace qv::detail
