/*
 * Runs a screen's metronome: starting and stopping, the count-in, the clicks and the settings
 * behind them. Settings arrive through applyMetronomeSettings(), which copies them into fields and
 * announces a new revision. A toggle starts a run and resets the click timeline; beats reported to
 * onCountInBeat() and onBeat() then pass through playClick(), which decides whether and when a
 * click sounds. After disposal the host counts as unmounted, and the entry points that check this
 * do nothing.
 */
#include "screens/reading/metronome_host.h"

#include "core/background_task.h"
#include "metronome/beat_clock.h"
#include "reference/audio/local_audio_player_controller.h"
#include "ui/foundation/navigator.h"
#include "ui/players/cloud_player_scopes.h"
#include "ui/players/player_scopes.h"
#include "ui/widgets/validation_feedback.h"

namespace qv {
namespace {

QString metronomeBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

MetronomeHost::MetronomeHost(MetronomeHostHooks& hooks, MetronomeHostServices services, QObject* parent)
    : QObject(parent), hooks_(hooks), services_(std::move(services)), tick_(std::make_unique<MetronomeTick>()) {}

MetronomeHost::~MetronomeHost() { disposeMetronomeHost(); }

MetronomeClickEngine& MetronomeHost::clicks() const {
  return services_.clicks ? *services_.clicks : metronomeClickEngine();
}

// The disposed flag is tested first, so the hooks are not asked once the host has been disposed.
bool MetronomeHost::mounted() const { return !disposed_ && hooks_.isMetronomeHostMounted(); }

void MetronomeHost::loadMetronomeSettings() {
  const std::shared_ptr<const SettingsRepository> settings = hooks_.metronomeSettings();
  // Without settings the fields keep their present values, and neither the connection nor the
  // toggle is registered.
  if (!settings) return;
  liveSettings_ = &MetronomeSettingsController::of(settings);
  settingsConnection_ = connect(liveSettings_, &SettingNotifier::changed, this, &MetronomeHost::applyMetronomeSettings);
  toggleId_ = liveSettings_->addToggle([this] { toggleMetronome(); },
                                       [this] { return mounted() && isRouteCurrent(hooks_.metronomeHostView()); });
  applyMetronomeSettings();
}

void MetronomeHost::disposeMetronomeHost() {
  // Lets the owner dispose early; the destructor's call then has no effect.
  if (disposed_) return;
  disposed_ = true;
  disconnect(settingsConnection_);
  // The registered callbacks capture this, so they must be removed before the host goes away.
  if (liveSettings_ && toggleId_) liveSettings_->removeToggle(*toggleId_);
  toggleId_.reset();
  liveSettings_ = nullptr;
  running_ = false;
  countingIn_ = false;
  clicks().holdOutput(this, false);
}

void MetronomeHost::applyMetronomeSettings() {
  if (!mounted() || !liveSettings_) return;
  countInBars_ = liveSettings_->countInMeasures();
  // Goes through the setter so that flashEnabledChanged is emitted for a real change only.
  setFlashEnabled(liveSettings_->flash());
  beatBar_ = liveSettings_->beatBar();
  clickMode_ = liveSettings_->clickMode();
  clickSound_ = liveSettings_->clickSound();
  // Prepares the click engine ahead of the first beat, but not for values that are still unloaded
  // nor when clicks are off.
  if (liveSettings_->isLoaded() && clickMode_ != MetronomeClickMode::off) {
    runDetached(this, QStringLiteral("metronome preparation"), clicks().prepare());
  }
  ++settingsRevision_;
  Q_EMIT settingsRevisionChanged();
}

std::optional<qint64> MetronomeHost::metronomeTempo() const {
  const std::optional<qint64> tempo = hooks_.effectiveTempo();
  // Zero and negative tempos count as no tempo, so callers need a single check.
  if (!tempo || *tempo <= 0) return std::nullopt;
  return tempo;
}

void MetronomeHost::toggleMetronome() {
  if (!mounted()) return;
  // Stands before the stop branch too: with no tempo, a toggle shows the message and leaves a
  // running metronome as it is.
  if (!metronomeTempo()) {
    showValidationMessage(hooks_.metronomeHostView(), QStringLiteral("No tempo set for this song"));
    return;
  }
  if (running_) {
    running_ = false;
    clicks().holdOutput(this, false);
    setCountingIn(false);
  } else {
    // The output is held for the whole run and released again on stop, on toggling off and on
    // disposal.
    clicks().holdOutput(this, true);
    // A copy for this run, so a settings change halfway through does not alter its count-in.
    runCountInBars_ = countInBars_;
    ++runNumber_;
    running_ = true;
    // Drops the previous run's timeline; until startClickTimeline() is called, clicks play without
    // a scheduled time.
    timeline_.reset();
    setCountingIn(runCountInBars_ > 0);
  }
  // Listeners and hooks are told last, when running_, the run number and the count-in state all
  // agree.
  Q_EMIT stateChanged();
  hooks_.rebuildMetronomeHost();
  hooks_.onMetronomeToggled();
}

// Can be called when already stopped: the hold is released again, but stateChanged is emitted only
// if a run ended. Unlike a toggle it calls no hooks.
void MetronomeHost::stopMetronome() {
  const bool was = running_;
  running_ = false;
  clicks().holdOutput(this, false);
  setCountingIn(false);
  if (was) Q_EMIT stateChanged();
}

void MetronomeHost::setCountingIn(bool value) {
  if (countingIn_ == value) return;
  countingIn_ = value;
  Q_EMIT countingInChanged();
}

void MetronomeHost::setFlashEnabled(bool value) {
  if (flashEnabled_ == value) return;
  flashEnabled_ = value;
  Q_EMIT flashEnabledChanged();
}

QCoro::Task<> MetronomeHost::toggleFlash() {
  const bool next = !flashEnabled_;
  // Changes the flag before the write, so the flash reacts at once and also works without
  // settings.
  setFlashEnabled(next);
  if (!liveSettings_) co_return;
  co_await liveSettings_->set(QStringLiteral("metronome_flash_enabled"), metronomeBoolText(next));
}

QCoro::Task<> MetronomeHost::toggleBeatBar() {
  if (!liveSettings_) co_return;
  // beatBar_ is left alone here; it takes its new value when the settings are applied again.
  co_await liveSettings_->set(QStringLiteral("metronome_edge_pulse_enabled"), metronomeBoolText(!beatBar_));
}

QCoro::Task<> MetronomeHost::switchBeatFlash() {
  if (!liveSettings_) co_return;
  MetronomeSettingsController* settings = liveSettings_;
  // With the flash already on, this flips the beat bar alone. With it off, both are switched on.
  if (flashEnabled_) {
    co_await settings->set(QStringLiteral("metronome_edge_pulse_enabled"), metronomeBoolText(!beatBar_));
    co_return;
  }
  setFlashEnabled(true);
  // Both writes start before either is awaited: they are waited for
  // together.
  QCoro::Task<> flash = settings->set(QStringLiteral("metronome_flash_enabled"), metronomeBoolText(true));
  QCoro::Task<> bar = settings->set(QStringLiteral("metronome_edge_pulse_enabled"), metronomeBoolText(true));
  co_await std::move(flash);
  co_await std::move(bar);
}

void MetronomeHost::onCountInComplete() {
  if (mounted()) setCountingIn(false);
}

// Count-in beats sound in every click mode except off, even while a reference track plays.
void MetronomeHost::onCountInBeat(qint64 beat) { playClick(beat); }

void MetronomeHost::onBeat(qint64 beat) {
  if (clickMode_ == MetronomeClickMode::always && !referenceTrackPlaying()) playClick(beat);
}

void MetronomeHost::startClickTimeline() { timeline_ = clicks().startClickTimeline(); }

void MetronomeHost::playClick(qint64 beat) {
  if (!mounted() || !running_ || clickMode_ == MetronomeClickMode::off) return;
  const qint64 n = std::max(hooks_.beatsPerBar(), 1);
  // Beats count from 1: in a bar of 4, beats 1 and 5 are accented. The added n keeps this right
  // below 1, where beat −3 is accented and beat 0 is not.
  const bool accent = (((beat - 1) % n) + n) % n == 0;
  const std::optional<qint64> tempo = metronomeTempo();
  const std::optional<double> offset = tempo ? beatTimeOf(beat, static_cast<double>(*tempo)) : std::nullopt;
  // With a timeline and a known offset the click is placed at its exact time; otherwise it plays
  // without one.
  if (timeline_ && offset) {
    clicks().play(clickSound_, accent, ClickAt{*timeline_, *offset});
  } else {
    clicks().play(clickSound_, accent);
  }
}

bool MetronomeHost::referenceTrackPlaying() const {
  if (!mounted()) return false;
  const QWidget* view = hooks_.metronomeHostView();
  if (!view) return false;
  // A player scope may be absent above the view, so each is looked up and null-checked before it
  // is asked.
  if (const auto* audio = AudioPlayerScope::maybeOf(view); audio && audio->isPlaying()) return true;
  if (const auto* youtube = YoutubePlayerScope::maybeOf(view); youtube && youtube->isPlaying()) return true;
  if (const auto* spotify = SpotifyPlayerScope::maybeOf(view); spotify && spotify->isPlaying()) return true;
  return false;
}

void MetronomeHost::refreshMetronomeViews() { Q_EMIT stateChanged(); }

}  // namespace qv
