/*
 * Turns a running beat position into lit segments and paints them over a track colour. The widget
 * repaints on each tick change, reading the position from the tick and the colours from the theme
 * at that moment. It keeps the painter it last drew with, so beat count and theme changes repaint
 * only when the result would differ.
 */
#include "screens/reading/metronome_beat_bar.h"

#include "screens/reading/metronome_tick.h"
#include "ui/foundation/scope.h"
#include "ui/theme/app_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// The remainder in C++ keeps the sign of the value; adding n maps −1 with n = 4 to 3.
int positiveModulo(qint64 value, int n) { return static_cast<int>(((value % n) + n) % n); }

}  // namespace

std::vector<BeatBarSegment> MetronomeBeatBarPainter::segments(double width, double beats) const {
  const int n = std::max(beatsPerBar_, 1);
  // The gaps are taken off first: 400 px and 4 beats give (400 − 9) / 4 = 97.75 px each, starting
  // at 0, 100.75 and so on.
  const double segment = (width - (n - 1) * kGap) / n;
  // Written as a negation so that a NaN width also gives no segments.
  if (!(segment > 0)) return {};
  std::vector<BeatBarSegment> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = {i * (segment + kGap), segment, 0};
  // Beats count from 1, so nothing is lit below 1. At 5.25 in a bar of 4, k is 5 and phase 0.25:
  // segment 0 gets 0.875 and the previous one, segment 3, gets 0.25.
  const auto k = static_cast<qint64>(std::floor(beats));
  const double phase = beats - static_cast<double>(k);
  if (k > 0) out[static_cast<size_t>(positiveModulo(k - 1, n))].intensity = 1 - 0.5 * phase;
  if (k > 1 && phase < 0.5) {
    double& previous = out[static_cast<size_t>(positiveModulo(k - 2, n))].intensity;
    // In a bar of one beat both indices name the same segment; the maximum keeps the fading beat
    // from dimming the current one.
    previous = std::max(previous, (1 - phase / 0.5) * 0.5);
  }
  return out;
}

void MetronomeBeatBarPainter::paint(QPainter& painter, double width, double beats) const {
  const std::vector<BeatBarSegment> all = segments(width, beats);
  for (size_t i = 0; i < all.size(); ++i) {
    const QRectF box(all[i].left, 0, all[i].width, kHeight);
    painter.fillRect(box, track_);
    if (all[i].intensity <= 0) continue;
    QColor lit = highlight_;
    // The downbeat uses the full intensity, the other beats 60 % of it.
    lit.setAlphaF(static_cast<float>(highlight_.alphaF() * all[i].intensity * (i == 0 ? 1.0 : 0.6)));
    painter.fillRect(box, lit);
  }
}

bool MetronomeBeatBarPainter::shouldRepaint(const MetronomeBeatBarPainter& old) const {
  return old.beatsPerBar_ != beatsPerBar_ || old.highlight_ != highlight_ || old.track_ != track_;
}

MetronomeBeatBar::MetronomeBeatBar(MetronomeTick& tick, int beatsPerBar, QWidget* parent)
    : QWidget(parent), tick_(&tick), beatsPerBar_(beatsPerBar), shown_(beatsPerBar, {}, {}) {
  setObjectName(QStringLiteral("metronome-beat-bar"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(static_cast<int>(MetronomeBeatBarPainter::kHeight));
  connect(&tick, &MetronomeTick::changed, this, [this] { update(); });
}

void MetronomeBeatBar::setBeatsPerBar(int beatsPerBar) {
  beatsPerBar_ = beatsPerBar;
  const MetronomeBeatBarPainter next = painter();
  // Compares with what was last painted, so a change undone before the next paint costs no further
  // request.
  if (next.shouldRepaint(shown_)) update();
}

MetronomeBeatBarPainter MetronomeBeatBar::painter() const {
  const AppTheme& theme = themeForPainting(const_cast<MetronomeBeatBar*>(this));
  QColor track = theme.scheme.onSurface;
  track.setAlphaF(0.1F);
  return {beatsPerBar_, theme.scheme.primary, track};
}

void MetronomeBeatBar::paintEvent(QPaintEvent*) {
  ++paints_;
  shown_ = painter();
  QPainter p(this);
  // The tick may be destroyed before the widget; position 0 then draws the bare track.
  shown_.paint(p, width(), tick_ ? tick_->beats() : 0);
}

bool MetronomeBeatBar::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() && painter().shouldRepaint(shown_)) update();
  return QWidget::event(event);
}

}  // namespace qv
