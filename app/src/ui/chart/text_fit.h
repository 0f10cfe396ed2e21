#pragma once

// The chart's text size: the largest ladder size at which the song fits the
// chart area without scrolling, found by probing an offstage copy of the
// chart, or a size set by hand per song and kept in the settings.
//
// Thread: the UI thread. Every continuation after a settings read or a probe
// frame checks the generations and the disposed flag before it changes
// anything.

#include "keyboard/one_shot_timers.h"
#include "repositories/settings_repository.h"
#include "settings/chord_display_options.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

// "performance_manual_size_" + the song id: the song's hand-set size, 0
// meaning automatic.
QString chartManualSizeSettingKey(const QString& songId);

class ChartTextFitController final : public QObject {
  Q_OBJECT
 public:
  // Answers, once the probe's frame has passed, whether the chart fits at a
  // candidate size.
  using Probe = std::function<QCoro::Task<bool>(qreal size)>;

  static constexpr qreal kDefaultAutoSize = 28;
  static constexpr qreal kMinSize = 12;
  static constexpr qreal kMaxSize = 40;
  // The delayed write of a hand-set size.
  static constexpr std::chrono::milliseconds kManualSizeWriteDelay{200};
  // The candidate sizes 12, 14, … 40.
  static const std::array<qreal, 15>& ladder();

  ChartTextFitController(std::shared_ptr<const SettingsRepository> settings, OneShotTimers& timers,
                         QObject* parent = nullptr);
  // Disposes first, writing a pending hand-set size.
  ~ChartTextFitController() override;

  const std::optional<QString>& songId() const { return songId_; }
  const std::optional<qreal>& manualSize() const { return manualSize_; }
  qreal autoSize() const { return autoSize_; }
  // The size shown: the hand-set one when set, else the automatic one.
  qreal size() const { return manualSize_.value_or(autoSize_); }
  bool loading() const { return loading_; }
  int loadGeneration() const { return loadGeneration_; }
  int autoGeneration() const { return autoGeneration_; }
  bool disposed() const { return disposed_; }
  bool hasPendingWrite() const { return pendingWrite_ != nullptr; }
  const QHash<QString, qreal>& autoCache() const { return autoCache_; }

  // Holds `songId` from now on: writes the previous song's pending size,
  // abandons everything in flight, starts at automatic 28 and reads the
  // stored size. A failed read logs one line and leaves the song automatic;
  // a read that finishes after another loadFor or after dispose is ignored.
  QCoro::Task<> loadFor(QString songId);
  // Sets the hand-set size (clamped to 12 … 40) and stores it 200 ms after
  // the last change.
  void setManual(qreal manual);
  // setManual of the shown size + 2 × n.
  void step(int n);
  // Back to automatic: stores 0 at once and drops a pending write.
  void resetToAuto();
  // Forgets every automatic size found (the chart text changed).
  void invalidateAuto();
  // Abandons the automatic search in flight.
  void supersedeAuto();
  // Finds and applies the automatic size for this viewport, from the cache
  // or by a binary search over the ladder (at most four probes). Does
  // nothing with a hand-set size or no song; a search abandoned on the way
  // applies and caches nothing.
  QCoro::Task<> resolveAuto(ChordPosition position, QString fingerprint, Probe probe, QSizeF viewport);
  // Writes a pending hand-set size; nothing changes afterwards.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  void flushPendingWrite();
  void supersedeInFlight();
  void applyAuto(qreal size);
  void store(qint64 value) const;

  std::shared_ptr<const SettingsRepository> settings_;
  OneShotTimers& timers_;
  std::optional<QString> songId_;
  std::optional<qreal> manualSize_;
  qreal autoSize_ = kDefaultAutoSize;
  int loadGeneration_ = 0;
  int autoGeneration_ = 0;
  bool loading_ = false;
  std::unique_ptr<OneShotTimer> pendingWrite_;
  bool disposed_ = false;
  QHash<QString, qreal> autoCache_;
};

// The chart a probe lays out: an offstage copy of the screen's chart at the
// chart area's size, never painted nor hit.
class AutoFitProbeChart {
 public:
  virtual ~AutoFitProbeChart() = default;
  // Rebuilds the chart at text size `size`; laid out by the next frame.
  virtual void rebuildAt(qreal size) = 0;
  // How far the laid-out chart scrolls; none without a scroll position.
  virtual std::optional<qreal> maxScrollExtent() const = 0;
};

// Answers whether the chart fits at a size: it rebuilds the chart and, after
// that frame, reads the scroll extent (none or ≤ 0 fits). A newer probe, or
// the probe's end, answers a pending one "does not fit".
class AutoFitProbe final : public QObject {
  Q_OBJECT
 public:
  explicit AutoFitProbe(AutoFitProbeChart& chart, QObject* parent = nullptr);
  QCoro::Task<bool> probe(qreal size);
  qreal size() const { return size_; }

 private:
  AutoFitProbeChart& chart_;
  qreal size_ = ChartTextFitController::kDefaultAutoSize;
  int pending_ = 0;
};

// What the host asks of the screen it belongs to.
class ChartAutoFitHooks {
 public:
  virtual ~ChartAutoFitHooks() = default;
  // Changes whenever anything but the text size and the viewport changes
  // the chart's layout.
  virtual QString autoFitLayoutFingerprint() const = 0;
  // True while no auto-fit may run (a PDF chart, a blank chart).
  virtual bool autoFitSuspended() const = 0;
  // The screen rebuilds: its chart takes the current size.
  virtual void rebuildForAutoFit() = 0;
  // Builds the probe for a run, laid out at the chart area's size; null
  // when the screen cannot build one.
  virtual std::unique_ptr<AutoFitProbe> buildAutoFitProbe() = 0;
};

// Decides when a chart screen auto-fits, debounces resizing and drives the
// runs. Owned by the screen, whose scopes give the chord position and
// notation.
//
// Run states (and the due flag, set by every change that wants a run):
//
//   idle ──maybeRun (due, not suspended)──▶ scheduled ──after the frame──▶ running
//    ▲                                          │                             │
//    └────── hand-set size or suspended ────────┘                             │
//    └──────────────── search ended (again scheduled when due) ──────────────┘
//
// maybeRun clears the due flag; it does nothing while scheduled or running.
class ChartAutoFitHost final : public QObject {
  Q_OBJECT
 public:
  enum class RunState { idle, scheduled, running };
  static constexpr std::chrono::milliseconds kResizeDebounce{200};

  ChartAutoFitHost(QWidget* screen, ChartAutoFitHooks& hooks, std::shared_ptr<const SettingsRepository> settings,
                   OneShotTimers& timers);
  ~ChartAutoFitHost() override;

  ChartTextFitController& textFit() const { return *textFit_; }
  RunState runState() const { return state_; }
  bool autoFitDue() const { return due_; }
  const std::optional<QSizeF>& lastAutoFitSize() const { return lastSize_; }
  // The probe of the run in progress, or null.
  AutoFitProbe* probe() const { return probe_.get(); }

  // On every layout of the chart area, with its size.
  void scheduleAutoFit(QSizeF viewport);
  // A song is shown.
  void enterSongAutoFit(const QString& songId);
  // The shown song's chart text changed.
  void chartBodyChangedAutoFit();
  void resetChartTextToAuto();
  ChordPosition autoFitChordPosition() const;
  // Stops the debounce and drops the controller; nothing runs afterwards.
  void disposeChartAutoFit();

 private:
  // The screen's fingerprint with the chord notation appended.
  QString layoutFingerprint() const;
  void markDue();
  void maybeRunAutoFit(QSizeF size);
  QCoro::Task<> runAutoFit(QSizeF size);
  QCoro::Task<bool> probeAt(qreal size);
  void onTextFitChanged();

  QPointer<QWidget> screen_;
  ChartAutoFitHooks& hooks_;
  OneShotTimers& timers_;
  std::unique_ptr<ChartTextFitController> textFit_;
  std::unique_ptr<AutoFitProbe> probe_;
  RunState state_ = RunState::idle;
  bool due_ = true;
  bool probeMissing_ = false;
  std::optional<QSizeF> lastSize_;
  std::unique_ptr<OneShotTimer> debounce_;
  std::optional<QString> lastLayoutKey_;
};

}  // namespace qv
