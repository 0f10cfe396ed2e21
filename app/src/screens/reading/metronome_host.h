#pragma once

// The metronome of a reading screen (the chart view and the stage view each
// own one): it keeps the screen's metronome state, follows the metronome
// settings, starts and stops, decides which beats click and which click is
// accented, and builds the metronome's views for its screen: the toggle
// button, the settings button and the overlay (beat bar along the top edge,
// beat indicator near the bottom-right corner).
//
// States: stopped --toggle (tempo known)--> running with count-in (count-in
// bars above 0) --indicator reports the count-in done--> running free;
// running --toggle/stopMetronome/dispose--> stopped. A start without a
// count-in goes straight to running free.
//
// Thread: the UI thread. The click engine's output is held from start to
// stop; disposeMetronomeHost always releases it.

#include "core/frame_ticker.h"
#include "keyboard/one_shot_timers.h"
#include "metronome/metronome_click_engine.h"
#include "repositories/settings_repository.h"
#include "screens/reading/metronome_tick.h"
#include "settings/metronome_settings_controller.h"

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

// What the screen answers.
class MetronomeHostHooks {
 public:
  virtual ~MetronomeHostHooks() = default;
  // The song's effective tempo; none: no tempo.
  virtual std::optional<qint64> effectiveTempo() const = 0;
  virtual int beatsPerBar() const = 0;
  virtual std::shared_ptr<const SettingsRepository> metronomeSettings() const = 0;
  // After every start and stop.
  virtual void onMetronomeToggled() {}
  // False once the screen is closing.
  virtual bool isMetronomeHostMounted() const = 0;
  // The screen's view: its scopes, its route and its message bar.
  virtual QWidget* metronomeHostView() const = 0;
  // The screen redraws what depends on the metronome state.
  virtual void rebuildMetronomeHost() = 0;
};

// What the host runs on; tests give fakes.
struct MetronomeHostServices {
  OneShotTimers* timers = &systemTimers();
  std::function<std::unique_ptr<FrameTicker>()> makeTicker = makeQtFrameTicker;
  // None: the process's engine.
  MetronomeClickEngine* clicks = nullptr;
};

// The toggle's size: the fixed square and its icon.
struct MetronomeToggleStyle {
  int size = 44;
  int iconSize = 40;
};
// The stage's top-bar look (kTopNavIconButtonStyle's size and icon).
inline constexpr MetronomeToggleStyle kTopBarMetronomeToggleStyle{44, 40};
// The chart view's: icon 26 with 7 of padding, 40 × 40.
inline constexpr MetronomeToggleStyle kChartViewMetronomeToggleStyle{40, 26};

struct MetronomeToggleOptions {
  std::optional<QColor> activeColor;
  std::optional<QColor> idleColor;
  std::optional<QColor> disabledColor;
  MetronomeToggleStyle style = kChartViewMetronomeToggleStyle;
  bool alwaysFilled = false;
};

class MetronomeHost final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultCountInBars = 2;

  MetronomeHost(MetronomeHostHooks& hooks, MetronomeHostServices services = {}, QObject* parent = nullptr);
  ~MetronomeHost() override;

  // From the screen's initialisation: binds the settings controller,
  // registers the toggle for the settings dialog's M key (active while the
  // screen's route is current) and applies the settings once.
  void loadMetronomeSettings();
  // From the screen's disposal.
  void disposeMetronomeHost();

  // Starts or stops; without a tempo (none, or 0 and below, which would
  // never beat) it shows "No tempo set for this song" instead.
  void toggleMetronome();
  // Stops without asking; requests no rebuild.
  void stopMetronome();
  // Inverts the flash at once, then stores it; a failed write fails the
  // task.
  QCoro::Task<> toggleFlash();
  QCoro::Task<> toggleBeatBar();
  // Cycles between "Flash" and "Flash + bar".
  QCoro::Task<> switchBeatFlash();

  bool metronomeRunning() const { return running_; }
  bool countingIn() const { return countingIn_; }
  void setCountingIn(bool value);
  bool flashEnabled() const { return flashEnabled_; }
  void setFlashEnabled(bool value);
  int runNumber() const { return runNumber_; }
  bool beatBar() const { return beatBar_; }
  MetronomeClickMode clickMode() const { return clickMode_; }
  MetronomeClickSound clickSound() const { return clickSound_; }
  int countInBars() const { return countInBars_; }
  int runCountInBars() const { return runCountInBars_; }
  int settingsRevision() const { return settingsRevision_; }
  MetronomeTick& tick() const { return *tick_; }
  MetronomeHostHooks& hooks() const { return hooks_; }
  const MetronomeHostServices& services() const { return services_; }
  // The tempo as the metronome takes it: none also for 0 and below.
  std::optional<qint64> metronomeTempo() const;

  // The indicator's calls.
  void onCountInComplete();
  void onCountInBeat(qint64 beat);
  void onBeat(qint64 beat);
  // The indicator's clock started: later clicks are placed from now.
  void startClickTimeline();

  // Whether a reference recording plays, asked of the local audio, the
  // YouTube and the Spotify player in that order.
  bool referenceTrackPlaying() const;

  // Views; each follows the host's state until it is destroyed.
  QWidget* buildMetronomeToggle(MetronomeToggleOptions options, QWidget* parent = nullptr);
  QWidget* buildMetronomeSettings(std::function<void()> afterClose, QWidget* parent = nullptr);
  // The layer over the reading area; it follows its parent's size.
  QWidget* buildMetronomeOverlay(std::function<void()> onPause = {}, std::function<void()> onFlash = {},
                                 bool paused = false, QWidget* parent = nullptr);

  // The song changed: the toggle re-reads the tempo.
  void refreshMetronomeViews();

 Q_SIGNALS:
  // Running, the run number or the tempo changed.
  void stateChanged();
  void countingInChanged();
  void flashEnabledChanged();
  void settingsRevisionChanged();

 private:
  void applyMetronomeSettings();
  void playClick(qint64 beat);
  MetronomeClickEngine& clicks() const;
  bool mounted() const;

  MetronomeHostHooks& hooks_;
  MetronomeHostServices services_;
  bool running_ = false;
  bool countingIn_ = false;
  int runNumber_ = 0;
  bool flashEnabled_ = true;
  std::unique_ptr<MetronomeTick> tick_;
  bool beatBar_ = false;
  MetronomeClickMode clickMode_ = MetronomeClickMode::countIn;
  MetronomeClickSound clickSound_ = MetronomeClickSound::click;
  MetronomeSettingsController* liveSettings_ = nullptr;
  QMetaObject::Connection settingsConnection_;
  std::optional<MetronomeSettingsController::ToggleId> toggleId_;
  int settingsRevision_ = 0;
  int countInBars_ = kDefaultCountInBars;
  int runCountInBars_ = kDefaultCountInBars;
  std::optional<ClickTimeline> timeline_;
  bool disposed_ = false;
};

}  // namespace qv
