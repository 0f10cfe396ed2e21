/*
 * Holds the state of the stage view: the song on stage, how its chart is transposed, where it is
 * scrolled and what is toggled. The playthrough, metronome, PDF, row-watching and auto-fit helpers
 * are built on this object and ask it for facts or rebuilds. A song that is entered, or whose
 * chart is edited, goes through deriveChart, which keeps the untransposed parse beside the
 * displayed one. Visible changes leave as the changed signal, which the screen gathers into one
 * rebuild. start() follows construction, and dispose() ends the work once, while the views still
 * stand.
 */
#include "screens/stage/performance_screen_state.h"

#include "chordpro/chord.h"
#include "chordpro/chordpro_parser.h"
#include "chords/unique_chords.h"
#include "core/background_task.h"
#include "core/log.h"
#include "keyboard/shortcut_registry.h"
#include "menu/shortcuts_help.h"
#include "repositories/repositories.h"
#include "review/review_prompt.h"
#include "screens/stage/performance_stage_area.h"
#include "ui/chart/chord_pro_view.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/screen_awake.h"

#include <algorithm>
#include <cmath>

namespace qv::detail {
namespace {

// The stored names of the display toggles. readDisplaySettings and storeToggle must use the same
// ones, and renaming one drops the choice already saved under it.
const QString kStageShowChordsKey = QStringLiteral("performance_show_chords");
const QString kStageShowCommentsKey = QStringLiteral("performance_show_comments");
const QString kStagePaperStageKey = QStringLiteral("performance_paper_stage");

// An override of spaces alone counts as no override, just like a missing one.
bool stageHasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

// Keeps an offstage probe chart alive exactly as long as the probe using
// it.
class StageProbeChartHolder final : public QObject {
 public:
  // The parent is the probe: as its QObject child, the holder and the chart it owns are deleted
  // with it.
  StageProbeChartHolder(std::unique_ptr<ChordProProbeChart> chart, QObject* parent)
      : QObject(parent), chart_(std::move(chart)) {}

 private:
  std::unique_ptr<ChordProProbeChart> chart_;
};

}  // namespace

// The repositories must not be null, as they are dereferenced here. settings_ points at their
// settings object but shares ownership of the repositories, so a coroutine holding a copy keeps
// both alive. It is built from inputs_, which therefore has to be declared before it.
PerformanceScreenState::PerformanceScreenState(PerformanceScreen& screen, PerformanceScreenInputs inputs,
                                               PerformanceScreenServices services)
    : screen_(screen),
      inputs_(std::move(inputs)),
      services_(std::move(services)),
      settings_(inputs_.repositories, &inputs_.repositories->settings()),
      autoscroller_(scrollPosition_, *settings_, services_.makeTicker, *services_.timers, this, [this] { changed(); }) {
  pageTurnTicker_ = services_.makeTicker();
  // Moves the chart along a cubic ease-out, fast at first and slow at the end. Halfway through the
  // time t is 0.5 and eased is 1 - 0.125 = 0.875, so a turn from 0 to 800 already stands at 700.
  // Capping t at 1 makes a late last frame land exactly on the target.
  pageTurnTicker_->setCallback([this](std::chrono::microseconds elapsed) {
    const double t = std::min(
        1.0, std::chrono::duration<double>(elapsed).count() / std::chrono::duration<double>(kPageTurnDuration).count());
    const double eased = 1 - std::pow(1 - t, 3);
    scrollPosition_.jumpTo(turnFrom_ + (turnTo_ - turnFrom_) * eased);
    if (t >= 1) pageTurnTicker_->stop();
  });
  playthrough_ = std::make_unique<SetlistPlaythrough>(*this);
  metronome_ = std::make_unique<MetronomeHost>(
      *this, MetronomeHostServices{services_.timers, services_.makeTicker, services_.clicks});
  rowWatcher_ = std::make_unique<SongRowWatcher>(*this);
  pdfHost_ = std::make_unique<PdfChartHost>(*this, this, *services_.timers);
  autoFit_ = std::make_unique<ChartAutoFitHost>(&screen_, *this, settings_, *services_.timers);
  song_ = inputs_.song;
  // Parsed already here because the key, tempo and beat getters dereference originalParsed_
  // without a check.
  originalParsed_ = parseChordPro(song_.chordproBody);
  parsed_ = originalParsed_;
}

PerformanceScreenState::~PerformanceScreenState() { dispose(); }

// Called once by the screen, after it has connected to changed and before its first rebuild. The
// detached reads may finish after that rebuild; readDisplaySettings then emits changed to bring
// the stored toggles on stage.
void PerformanceScreenState::start() {
  runDetached(this, QStringLiteral("stage performance day"), ReviewPrompt::instance().recordActiveDay());
  runDetached(this, QStringLiteral("stage display settings"), readDisplaySettings());
  pdfHost_->syncShortcutRegistration();
  playthrough_->initPlaythrough(inputs_.playContext, inputs_.song);
  runDetached(this, QStringLiteral("stage autoscroll speed"),
              autoscroller().loadFor(song_, inputs_.repositories->songs()));
  metronome_->loadMetronomeSettings();
}

// Asked on every show of the screen, but only the first lock found is taken, so the single release
// in dispose() balances it.
void PerformanceScreenState::acquireScreenAwake(ScreenAwake* awake) {
  if (awakeLock_ || !awake || disposed_) return;
  awakeLock_ = awake;
  awakeLock_->acquire();
}

// Reached from the screen's destructor and again from this object's own; the flag lets the second
// call pass. It is set before the helpers are shut down, so isMounted() is already false for
// whatever they call back.
void PerformanceScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  pageTurnTicker_->stop();
  rowWatcher_->disposeSongRowWatch();
  AppShortcutRegistry::unregisterScreen(kPerformanceScreenName, this);
  metronome_->disposeMetronomeHost();
  if (awakeLock_) awakeLock_->release();
  awakeLock_ = nullptr;
  if (ChartAutoscroller* autoscroller = autoscroller_.made()) autoscroller->dispose();
  pdfHost_->disposePdfChartHost();
  autoFit_->disposeChartAutoFit();
}

bool PerformanceScreenState::isMounted() const { return !disposed_; }

// ------------------------------------------------------------------ song

void PerformanceScreenState::enterSong(const Song& song, const std::optional<SetlistEntry>& entry) {
  // The song and its derived chart are set before the metronome views refresh, because
  // effectiveTempo() and beatsPerBar() read them.
  song_ = song;
  rowWatcher_->watchSongRow(song.id);
  deriveChart(song, entry ? &*entry : nullptr);
  pdfHost_->resetPdfChart();
  metronome_->stopMetronome();
  autoFit_->enterSongAutoFit(song.id);
  metronome_->refreshMetronomeViews();
  Q_EMIT changed();
}

// Parses the song afresh and transposes that original, so repeated calls never add one shift to
// another. Both parses are replaced together: the key and tempo getters read the original, the
// chart shows the transposed one.
void PerformanceScreenState::deriveChart(const Song& song, const SetlistEntry* entry) {
  ++deriveCount_;
  originalParsed_ = parseChordPro(song.chordproBody);
  const ChordProSong& chart = *originalParsed_;
  // The song's own key: its field, else the chart's {key} directive, so
  // that a song keyed only by its directive still moves to an override.
  const std::optional<QString> ownKey =
      resolveEffectiveKey(static_cast<const SetlistEntry*>(nullptr), song.songKey, chart);
  const std::optional<QString> sounding = soundingKeyForDisplay(chart, ownKey, resolveDeclaredCapoFret(chart));
  const std::optional<SetlistLiveValues> live = playthrough_->liveValues();
  // Live values of the playthrough win. Without them the setlist entry decides, or the chart
  // itself when no transposition or capo was handed over. Otherwise the handed values apply: a
  // transposition of 2 without a capo gives semitones 2 and capo 0.
  const bool fromEntry = !live && (playContext() || (!inputs_.transpose && !inputs_.capo));
  int semitones = 0;
  if (fromEntry) {
    const std::optional<QString> overrideKey = entry ? entry->keyOverride : std::nullopt;
    semitones = stageHasText(overrideKey) ? signedTransposeOffset(ownKey, overrideKey) : 0;
    capo_ = resolveCapoFret(chart, entry);
  } else {
    // Live and handed-over capos are held to frets 0 to 11, so 14 becomes 11.
    capo_ = std::clamp(live ? live->capo : inputs_.capo.value_or(0), 0, 11);
    semitones = live ? live->transpose : inputs_.transpose.value_or(0);
  }
  parsed_ = chart.transposeInKey(semitones, capo_, sounding);
}

void PerformanceScreenState::applySongRowUpdate(const Song& row) {
  // Compared before song_ is overwritten, or no difference would be left to see. A row that
  // differs only in other fields, such as its tempo, skips the new parse and the new fit but still
  // refreshes the metronome and the view.
  const bool chartChanged = row.chordproBody != song_.chordproBody || row.songKey != song_.songKey;
  song_ = row;
  if (chartChanged) {
    deriveChart(row, currentEntry());
    autoFit_->chartBodyChangedAutoFit();
  }
  metronome_->refreshMetronomeViews();
  Q_EMIT changed();
}

void PerformanceScreenState::didChangePlayEntry(const SetlistPlayEntry& playEntry) {
  // Autoscroll and a page turn under way are stopped before the jump to the top; a further tick
  // would pull the new song back to the old song's position.
  if (ChartAutoscroller* autoscroller = autoscroller_.made()) autoscroller->stop();
  pageTurnTicker_->stop();
  if (scrollPosition_.attached()) scrollPosition_.jumpTo(0);
  runDetached(this, QStringLiteral("stage autoscroll speed"),
              autoscroller().loadFor(playEntry.song, inputs_.repositories->songs()));
  // Without a cursor of its own the sidebar highlight falls back to the entry being played.
  sidebarCursor_.reset();
  Q_EMIT changed();
}

const SongRepository& PerformanceScreenState::watchedSongs() const { return inputs_.repositories->songs(); }

// ----------------------------------------------------------------- facts

std::optional<QString> PerformanceScreenState::displayedKey() const {
  const ChordProSong& chart = *originalParsed_;
  const SetlistPlayContext* context = playContext();
  const std::optional<QString> key = resolveEffectiveKey(context, song_, chart);
  if (!key) return std::nullopt;
  // Live transposition counts from the song's own key, not from the entry's override, matching the
  // semitones deriveChart applies to the chart.
  if (const std::optional<SetlistLiveValues> live = playthrough_->liveValues()) {
    const std::optional<QString> own =
        resolveEffectiveKey(static_cast<const SetlistEntry*>(nullptr), song_.songKey, chart);
    if (!own) return std::nullopt;
    return transposeKey(*own, live->transpose);
  }
  const int shift = context ? 0 : inputs_.transpose.value_or(0);
  const SetlistEntry* entry = currentEntry();
  // Within a setlist the shift is 0, so a key without an override is returned as written. Outside
  // one, the handed-over transposition moves it: G with a shift of 2 shows as A.
  if (shift == 0 && (!context || !(entry && stageHasText(entry->keyOverride)))) return key;
  return transposeKey(*key, shift);
}

bool PerformanceScreenState::keyMarked() const {
  if (const SetlistEntry* entry = currentEntry()) return stageHasText(entry->keyOverride);
  // Whole octaves leave the key as it was, so 12 or -12 is not marked while 14 is.
  return inputs_.transpose.value_or(0) % 12 != 0;
}

bool PerformanceScreenState::capoMarked() const {
  const SetlistEntry* entry = currentEntry();
  // Presence alone counts: an override to capo 0 is marked too.
  return entry && entry->capoOverride.has_value();
}

std::optional<qint64> PerformanceScreenState::displayedTempo() const {
  return resolveEffectiveTempo(playContext(), song_, *originalParsed_);
}

bool PerformanceScreenState::tempoMarked() const {
  const SetlistEntry* entry = currentEntry();
  return entry && entry->tempoOverride.has_value();
}

bool PerformanceScreenState::pdfShown() const { return pdfHost_->pdfChartFile().has_value(); }

bool PerformanceScreenState::chartBlank() const { return song_.chordproBody.trimmed().isEmpty(); }

bool PerformanceScreenState::hasChordsToggle() const { return !pdfShown() && parsed_ && parsed_->hasChords(); }

void PerformanceScreenState::setChartFitsViewport(bool fits) {
  // Tells only of real changes, and through fitsChanged rather than changed, so reporting the fit
  // from a layout does not schedule another rebuild of the screen.
  if (fits == chartFitsViewport_) return;
  chartFitsViewport_ = fits;
  Q_EMIT fitsChanged();
}

// Runs on each rebuild. The theme decides the paper look until a stored value or the toggle has
// chosen one. No signal is needed, as the rebuild reads the result right afterwards.
void PerformanceScreenState::followTheme(bool lightTheme) {
  if (!paperStageChosen_) paperStage_ = lightTheme;
}

// -------------------------------------------------------------- settings

QCoro::Task<> PerformanceScreenState::readDisplaySettings() {
  const StillThere alive(this);
  const std::shared_ptr<const SettingsRepository> settings = settings_;
  std::optional<bool> chords;
  std::optional<bool> comments;
  std::optional<bool> paper;
  // The reads run in turn, and a failure keeps what came before it: if the comments setting
  // throws, the chords value is still applied and the paper one is not read.
  try {
    QCoro::Task<std::optional<bool>> readingChords = settings->getBool(kStageShowChordsKey);
    chords = co_await std::move(readingChords);
    QCoro::Task<std::optional<bool>> readingComments = settings->getBool(kStageShowCommentsKey);
    comments = co_await std::move(readingComments);
    QCoro::Task<std::optional<bool>> readingPaper = settings->getBool(kStagePaperStageKey);
    paper = co_await std::move(readingPaper);
  } catch (const std::exception& error) {
    debugLog(QStringLiteral("stage display settings not read: %1").arg(QString::fromUtf8(error.what())));
  }
  // The state may have been deleted or disposed during the waits, so members are touched only
  // after this check.
  if (!alive || !isMounted()) co_return;
  if (chords) showChords_ = *chords;
  if (comments) showComments_ = *comments;
  // A paper toggle pressed while the reads were pending is newer than the stored value and stays.
  if (paper && !paperStageChosen_) {
    paperStage_ = *paper;
    paperStageChosen_ = true;
  }
  if (chords || comments || paper) Q_EMIT changed();
}

void PerformanceScreenState::storeToggle(const QString& key, bool value) {
  // The lambda captures nothing: its values travel as parameters, which live in the coroutine's
  // frame, whereas captures would die with the lambda when this method returns.
  auto write = [](std::shared_ptr<const SettingsRepository> settings, QString name, bool stored,
                  QPointer<PerformanceScreenState> self) -> QCoro::Task<> {
    try {
      QCoro::Task<> writing = settings->setBool(name, stored);
      co_await std::move(writing);
    } catch (const std::exception& error) {
      // The write can outlast the screen, hence the guarded pointer. A failed write leaves the
      // toggle as shown and is logged once per state, not on each press.
      if (self && !self->toggleWriteFailureLogged_) {
        self->toggleWriteFailureLogged_ = true;
        debugLog(QStringLiteral("stage toggle %1 not stored: %2").arg(name, QString::fromUtf8(error.what())));
      }
    }
  };
  runDetached(QStringLiteral("stage toggle"), write(settings_, key, value, QPointer<PerformanceScreenState>(this)));
}

// --------------------------------------------------------------- actions

void PerformanceScreenState::pageTurn(PageTurnDirection direction, bool isRepeat) {
  // Autoscroll is paused first so that it does not move the chart against the turn.
  if (ChartAutoscroller* autoscroller = autoscroller_.made(); autoscroller && autoscroller->playing()) {
    autoscroller->pause();
  }
  if (!scrollPosition_.attached()) {
    screen_.setFocus();
    return;
  }
  const PageTurnDecision decision = decidePageTurn(direction, scrollPosition_.maxScrollExtent(),
                                                   scrollPosition_.offset(), scrollPosition_.viewportExtent());
  if (const auto* within = std::get_if<PageTurnWithinChart>(&decision)) {
    animateTo(within->targetOffset);
  } else if (!isRepeat) {
    // Past the chart's end or start the turn moves to the neighbouring song, but only on a fresh
    // press: a held key pages through the chart and stops at its edge.
    if (direction == PageTurnDirection::advance) {
      playthrough_->goNext();
    } else {
      playthrough_->goPrevious();
    }
  }
  screen_.setFocus();
}

void PerformanceScreenState::animateTo(double target) {
  // A new turn starts from where the chart is now.
  turnFrom_ = scrollPosition_.offset();
  turnTo_ = target;
  // A turn still running is replaced. Both ends are set before the start because the callback
  // reads them on every tick.
  pageTurnTicker_->stop();
  pageTurnTicker_->start();
}

void PerformanceScreenState::handleChartTap(double x, double width) {
  // The outer fifths turn pages and the middle toggles the chrome: at a width of 1000, 150 goes
  // back, 900 goes on and 500 toggles.
  if (x < 0.2 * width) {
    pageTurn(PageTurnDirection::back);
  } else if (x > 0.8 * width) {
    pageTurn(PageTurnDirection::advance);
  } else {
    toggleChrome();
  }
}

void PerformanceScreenState::toggleChrome() {
  chromeVisible_ = !chromeVisible_;
  Q_EMIT changed();
  screen_.setFocus();
}

void PerformanceScreenState::toggleSidebar() {
  sidebarHidden_ = !sidebarHidden_;
  Q_EMIT changed();
  screen_.setFocus();
}

void PerformanceScreenState::toggleChords() {
  showChords_ = !showChords_;
  storeToggle(kStageShowChordsKey, showChords_);
  Q_EMIT changed();
}

void PerformanceScreenState::toggleComments() {
  showComments_ = !showComments_;
  storeToggle(kStageShowCommentsKey, showComments_);
  Q_EMIT changed();
}

void PerformanceScreenState::togglePaperStage() {
  paperStage_ = !paperStage_;
  // From here on followTheme leaves the paper look alone.
  paperStageChosen_ = true;
  storeToggle(kStagePaperStageKey, paperStage_);
  Q_EMIT changed();
}

void PerformanceScreenState::enlargeChart(int steps) {
  if (pdfShown()) {
    // Each step changes the PDF zoom by 0.25, so 2 steps pass 0.5 and negative steps shrink it.
    pdfHost_->pdfZoom().zoomBy(0.25 * steps);
  } else {
    autoFit_->textFit().step(steps);
  }
}

void PerformanceScreenState::resetToAutoFit() {
  if (pdfShown()) {
    pdfHost_->pdfZoom().resetToFit();
  } else {
    autoFit_->resetChartTextToAuto();
  }
}

void PerformanceScreenState::jumpToIndex(int position) {
  playthrough_->goToIndex(position);
  screen_.setFocus();
}

int PerformanceScreenState::sidebarCursorIndex() const {
  const SetlistPlayContext* context = playContext();
  if (!context || context->entries().isEmpty()) return 0;
  const int last = static_cast<int>(context->entries().size()) - 1;
  // The clamp covers a list that has become shorter than the cursor: 5 in a set of four entries
  // gives 3.
  return std::clamp(sidebarCursor_.value_or(context->index()), 0, last);
}

void PerformanceScreenState::navigateSidebarHighlight(int step) {
  const SetlistPlayContext* context = playContext();
  if (!context || context->entries().isEmpty()) return;
  // With the sidebar on screen the step moves the highlight and stops at either end. If the user
  // has hidden it, the first press only brings it back, and the highlight stays put.
  if (sidebarShown_) {
    const int last = static_cast<int>(context->entries().size()) - 1;
    sidebarCursor_ = std::clamp(sidebarCursorIndex() + step, 0, last);
    Q_EMIT changed();
  } else if (sidebarHidden_) {
    sidebarHidden_ = false;
    Q_EMIT changed();
  }
}

void PerformanceScreenState::leave() {
  if (Navigator* navigator = Navigator::of(&screen_)) navigator->pop();
}

void PerformanceScreenState::showHelp() {
  auto open = [](QWidget* screen) -> QCoro::Task<> {
    const StillThere alive(screen);
    QCoro::Task<> help = showShortcutsHelp(screen, kPerformanceScreenName, false);
    co_await std::move(help);
    // The screen may have closed while the help was open; otherwise it takes the keyboard back so
    // that the stage keys work again.
    if (alive) screen->setFocus();
  };
  runDetached(this, QStringLiteral("stage shortcut help"), open(&screen_));
}

// ----------------------------------------------------------------- hooks

std::optional<qint64> PerformanceScreenState::effectiveTempo() const {
  return resolveEffectiveTempo(playContext(), song_, *originalParsed_);
}

int PerformanceScreenState::beatsPerBar() const { return resolveBeatsPerBar(*originalParsed_); }

std::shared_ptr<const SettingsRepository> PerformanceScreenState::metronomeSettings() const { return settings_; }

QWidget* PerformanceScreenState::metronomeHostView() const { return &screen_; }

void PerformanceScreenState::rebuildMetronomeHost() { Q_EMIT changed(); }

const SettingsRepository& PerformanceScreenState::pdfChartSettings() const { return *settings_; }

DriftPdfChartRepository PerformanceScreenState::pdfChartRepository() const { return inputs_.repositories->pdfCharts(); }

std::vector<ShortcutEntry> PerformanceScreenState::buildShortcutEntries() const {
  return performanceShortcutEntries(pdfShown());
}

void PerformanceScreenState::rebuildPdfChart() { Q_EMIT changed(); }

QString PerformanceScreenState::autoFitLayoutFingerprint() const {
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  // Gives a text such as 2|true|false|0, which stays the same only while capo, both toggles and
  // chart font do.
  return QStringLiteral("%1|%2|%3|%4")
      .arg(QString::number(capo_), flag(showChords_), flag(showComments_),
           QString::number(screen_.stage().chartFontIndex()));
}

// Neither a PDF nor an empty chart has chord text to fit.
bool PerformanceScreenState::autoFitSuspended() const { return pdfShown() || chartBlank(); }

void PerformanceScreenState::rebuildForAutoFit() { Q_EMIT changed(); }

std::unique_ptr<AutoFitProbe> PerformanceScreenState::buildAutoFitProbe() {
  const QSize size = screen_.stage().chartAreaSize();
  // Before the stage is laid out there is no area to measure against, so callers must expect null.
  if (size.isEmpty()) return nullptr;
  auto chart =
      std::make_unique<ChordProProbeChart>(screen_.stage().chartParams(), screen_.stage().chartStyle(), size, &screen_);
  auto probe = std::make_unique<AutoFitProbe>(*chart);
  // The probe only refers to the chart, so the holder, made a child of the probe, takes ownership.
  // Children go in the QObject base destructor, so the chart outlasts the probe's own destructor.
  new StageProbeChartHolder(std::move(chart), probe.get());
  return probe;
}

}  // namespace qv::detail
