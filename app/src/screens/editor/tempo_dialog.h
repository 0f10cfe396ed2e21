#pragma once

// The tempo dialog: a song's tempo in beats per minute and its time
// signature, typed, stepped or tapped. It changes nothing itself; it
// answers a TempoDialogResult for its caller to apply, or none when
// cancelled.
//
// Thread: the UI thread.

#include "metronome/tap_tempo.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qv {

class OneShotTimers;

enum class TempoSaveDestination { editor, song, setlist };

struct TempoDialogResult {
  // Always within 20..300.
  int bpm = 120;
  QString timeSignature;
  // Setlist mode only: the entry follows the song's own tempo.
  bool useSongTempo = false;
  friend bool operator==(const TempoDialogResult&, const TempoDialogResult&) = default;
};

inline constexpr int kMinTempo = 20;
inline constexpr int kMaxTempo = 300;
inline constexpr int kDefaultStepTempo = 120;

// What the dialog holds and decides, without the view. The field text is
// the model's: the view writes what the user types through onTypedBpm and
// shows `text()` after every change.
class TempoDialogModel {
 public:
  TempoDialogModel(std::optional<int> startBpm, QString startTimeSignature, TempoSaveDestination destination,
                   std::optional<int> songBpm, TapTempo::MicrosecondClock clock = {});

  TempoSaveDestination destination() const { return destination_; }
  std::optional<int> songBpm() const { return songBpm_; }
  const QString& text() const { return text_; }
  // Where the caret goes after the last change: none keeps it, -1 selects
  // everything.
  std::optional<int> caret() const { return caret_; }
  const QStringList& timeSignatures() const { return signatures_; }
  int timeSignatureIndex() const { return signatureIndex_; }
  QString timeSignature() const { return signatures_.value(signatureIndex_); }
  bool followsSong() const { return followSong_; }

  std::optional<double> displayBpm() const;
  bool canSave() const;
  bool overridden() const;
  QString confirmLabel() const;

  void onTypedBpm(const QString& text);
  void stepBpm(int delta);
  // True when the tap changed the tempo.
  bool onTap();
  void changeTimeSignature(int delta);
  void setTimeSignatureIndex(int index);
  void resetTempo();
  // The result of confirming, or none while it cannot be saved.
  std::optional<TempoDialogResult> save() const;

 private:
  void setText(const QString& text, std::optional<int> caret);

  std::optional<int> startBpm_;
  TempoSaveDestination destination_;
  std::optional<int> songBpm_;
  QString text_;
  std::optional<int> caret_;
  std::optional<double> entered_;
  bool followSong_ = false;
  QStringList signatures_;
  int signatureIndex_ = 0;
  TapTempo tap_;
};

struct TempoDialogOptions {
  TempoSaveDestination destination = TempoSaveDestination::editor;
  std::optional<int> songBpm{};
  // The tap estimator's clock; the system's when empty.
  TapTempo::MicrosecondClock clock{};
  // The 150 ms tap pulse; nullptr for systemTimers().
  OneShotTimers* timers = nullptr;
};

QCoro::Task<std::optional<TempoDialogResult>> showTempoDialog(QWidget* context, std::optional<int> startBpm,
                                                              QString startTimeSignature,
                                                              TempoDialogOptions options = {});

}  // namespace qv
