#pragma once

// The beat state of a running metronome: written by its indicator on every
// frame, read by the indicator's face and by the beat bar.
//
// Thread: the UI thread.

#include <QObject>

namespace qv {

class MetronomeTick : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The pendulum's deflection, -1 to 1.
  double swing() const { return swing_; }
  // A beat flash is showing.
  bool flash() const { return flash_; }
  // Beats elapsed in the current run.
  double beats() const { return beats_; }

  // Stores the three; tells the listeners only when one differs.
  void update(bool flash, double swing, double beats);

 Q_SIGNALS:
  void changed();

 private:
  double swing_ = 0;
  bool flash_ = false;
  double beats_ = 0;
};

}  // namespace qv
