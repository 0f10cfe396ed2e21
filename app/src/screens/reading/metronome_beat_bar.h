#pragma once

// The beat bar along the top edge of a reading area: one segment per beat
// of the bar, the current beat lit fully on the beat and fading to half by
// the next, the previous one fading out in the first half of the beat, the
// first beat of the bar brighter than the others.
//
// Thread: the UI thread.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <vector>

class QPainter;

namespace qv {

class MetronomeTick;

// One segment as painted: its span and how strongly it is lit (0: track
// colour only).
struct BeatBarSegment {
  double left = 0;
  double width = 0;
  double intensity = 0;
};

class MetronomeBeatBarPainter {
 public:
  static constexpr double kHeight = 4;
  static constexpr double kGap = 3;

  MetronomeBeatBarPainter(int beatsPerBar, QColor highlight, QColor track)
      : beatsPerBar_(beatsPerBar), highlight_(highlight), track_(track) {}

  // The segments for a canvas `width` wide at `beats`; none when a segment
  // would have no width.
  std::vector<BeatBarSegment> segments(double width, double beats) const;
  void paint(QPainter& painter, double width, double beats) const;
  // Whether a painter replacing `old` draws differently.
  bool shouldRepaint(const MetronomeBeatBarPainter& old) const;

 private:
  int beatsPerBar_;
  QColor highlight_;
  QColor track_;
};

// The bar's view ("metronome-beat-bar"): 4 high, ignoring the pointer,
// repainting on every change of the tick.
class MetronomeBeatBar final : public QWidget {
  Q_OBJECT
 public:
  MetronomeBeatBar(MetronomeTick& tick, int beatsPerBar, QWidget* parent = nullptr);
  // A new beat count; repaints only when the drawing changes.
  void setBeatsPerBar(int beatsPerBar);
  MetronomeBeatBarPainter painter() const;
  // Paints handled since it was made (the bench counts them).
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<MetronomeTick> tick_;
  int beatsPerBar_;
  MetronomeBeatBarPainter shown_;
  int paints_ = 0;
};

}  // namespace qv
