/*
 * Runs one sequence of beats and draws it as a small metronome with a count-in number. A one-shot
 * delay starts the frame ticker. Each frame turns the elapsed time into a beat position, fires the
 * beat callbacks, and writes flash, swing and position into the MetronomeTick. The drawing follows
 * by two paths: a tick change repaints the face alone, while rebuildNeeded makes the widget show
 * or hide the number and the bar strip and fit its size again.
 */
#include "screens/reading/metronome_indicator.h"

#include "metronome/beat_clock.h"
#include "ui/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace detail {

// With running inputs the sequence starts in here, so its first rebuildNeeded finds no listener
// yet; the widget makes up for that with a rebuild of its own.
MetronomeIndicatorState::MetronomeIndicatorState(MetronomeIndicatorInputs inputs, std::unique_ptr<FrameTicker> ticker,
                                                 OneShotTimers& timers, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), ticker_(std::move(ticker)), timers_(timers) {
  if (inputs_.tick) {
    tick_ = inputs_.tick;
  } else {
    ownTick_ = std::make_unique<MetronomeTick>();
    tick_ = ownTick_.get();
  }
  ticker_->setCallback([this](std::chrono::microseconds elapsed) { onTick(elapsed); });
  if (inputs_.running) startSequence();
}

// The delay's and the ticker's callbacks capture this, so both are put out of action before the
// members go.
MetronomeIndicatorState::~MetronomeIndicatorState() {
  startDelay_.reset();
  ticker_->stop();
  ticker_->setCallback({});
}

// Compares the old and the new running flag. Other changes, such as mode or callbacks, leave the
// clock going and count from the next frame.
void MetronomeIndicatorState::setInputs(MetronomeIndicatorInputs inputs) {
  const bool wasRunning = inputs_.running;
  // The face is connected once to this tick's changed signal, so a tick in the new inputs is
  // ignored: the face would not hear another one.
  MetronomeTick* keptTick = tick_;
  inputs_ = std::move(inputs);
  // The tick is fixed for the indicator's life.
  inputs_.tick = ownTick_ ? nullptr : keptTick;
  if (inputs_.running && !wasRunning) {
    startSequence();
  } else if (!inputs_.running && wasRunning) {
    stopSequence();
  } else {
    Q_EMIT rebuildNeeded();
  }
}

// The count-in helpers divide by this, so 0 beats per bar must become 1.
int MetronomeIndicatorState::beatsPerBarOrOne() const { return std::max(inputs_.beatsPerBar, 1); }

// Beat 0, the stretch before the first whole beat, shows no number.
bool MetronomeIndicatorState::countInShown() const {
  return inputs_.mode == MetronomeMode::countIn && inputs_.running && !arming_ && !countInDone_ && shownBeat_ >= 1;
}

// Beats count from 1, so they shift to 0 for the remainder and back. With 4 per bar, beat 4 gives
// 3 % 4 + 1 = 4 and beat 5 gives 4 % 4 + 1 = 1.
int MetronomeIndicatorState::countInNumber() const { return ((shownBeat_ - 1) % beatsPerBarOrOne()) + 1; }

int MetronomeIndicatorState::countInBars() const { return inputs_.countInBeats / beatsPerBarOrOne(); }

// With 4 per bar, beats 1 to 4 give bar 0 and beat 5 gives bar 1. It has a meaning only from beat
// 1 on.
int MetronomeIndicatorState::currentCountInBar() const { return (shownBeat_ - 1) / beatsPerBarOrOne(); }

// Clears the beat state and publishes a resting tick first, so that whatever follows the tick
// stands still during the delay.
void MetronomeIndicatorState::startSequence() {
  startDelay_.reset();
  countInDone_ = false;
  lastFiredBeat_ = 0;
  tick_->update(false, 0, 0);
  arming_ = true;
  position_ = 0;
  shownBeat_ = 0;
  Q_EMIT rebuildNeeded();
  startDelay_ = timers_.start(kStartDelay, [this] {
    startDelay_.reset();
    arming_ = false;
    // Stopped and started again so that the elapsed time counts from this moment; onClockStart
    // follows directly, which keeps the host's click timeline on the same origin.
    ticker_->stop();
    ticker_->start();
    if (inputs_.onClockStart) inputs_.onClockStart();
    Q_EMIT rebuildNeeded();
  });
}

// Keeps no position, so a resume waits out the delay and counts from beat 1 again.
void MetronomeIndicatorState::stopSequence() {
  startDelay_.reset();
  ticker_->stop();
  tick_->update(false, 0, 0);
  arming_ = false;
  position_ = 0;
  shownBeat_ = 0;
  Q_EMIT rebuildNeeded();
}

void MetronomeIndicatorState::onTick(std::chrono::microseconds elapsed) {
  const BeatPosition at = beatPositionAt(elapsed, inputs_.bpm);
  position_ = at.beats;
  const auto k = static_cast<qint64>(std::floor(position_));
  // A callback may stop the host, and the overlay then deletes the indicator along with this
  // object. Members are touched after a callback only if this pointer still holds.
  const QPointer<MetronomeIndicatorState> alive(this);
  // Many frames fall into one beat, and only the first of them fires it. If a late frame jumps
  // from beat 3 to beat 5, only 5 fires.
  if (k > 0 && k != lastFiredBeat_) {
    lastFiredBeat_ = k;
    // The comparison with countInBeats is needed because countInDone_ is set further down: with 8
    // count-in beats, beat 9 must already go to onBeat.
    const bool normal = inputs_.mode == MetronomeMode::free || countInDone_ || k > inputs_.countInBeats;
    // Copied, because the callback can lead to setInputs(), which replaces inputs_ while the
    // function still runs.
    const std::function<void(qint64)> callback = normal ? inputs_.onBeat : inputs_.onCountInBeat;
    if (callback) callback(k);
    if (!alive) return;
  }
  if (inputs_.mode == MetronomeMode::countIn && !countInDone_ && k > inputs_.countInBeats) {
    // Set before the call, so the completion is reported once per sequence.
    countInDone_ = true;
    const std::function<void()> complete = inputs_.onCountInComplete;
    if (complete) complete();
    if (!alive) return;
    Q_EMIT rebuildNeeded();
  }
  // At 120 bpm a beat lasts 500 ms, so the flash takes the first 40 ms.
  const bool flash = inputs_.flash && inputs_.running && at.phase < kFlashPhase;
  // The first beat swings from the middle to 1 on a quarter sine; after that a cosine puts the
  // turning points on the beats: position 1 gives 1, 1.5 gives 0 and 2 gives -1. Both curves give
  // 1 at position 1, so the rod does not jump.
  const double swing =
      position_ <= 1 ? std::sin(std::numbers::pi / 2 * position_) : std::cos((position_ - 1) * std::numbers::pi);
  tick_->update(flash, swing, inputs_.running ? position_ : 0);
  const int floorBeat = static_cast<int>(k);
  if (floorBeat != shownBeat_) {
    shownBeat_ = floorBeat;
    // Outside the count-in no number shows, so a new beat needs no rebuild there.
    if (inputs_.mode == MetronomeMode::countIn && !countInDone_ && inputs_.running) Q_EMIT rebuildNeeded();
  }
}

// The shape scales with the given size, while pen widths and dot radii are fixed. On a 64 × 64
// face the pivot lies at about (32, 44.7).
void MetronomeFacePainter::paint(QPainter& painter, const QSizeF& size, const MetronomeTick& tick) const {
  const double w = size.width();
  const double h = size.height();
  const double c = w / 2;
  const QPointF pivot(c, 0.699 * h);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor bodyFill = outline;
  bodyFill.setAlphaF(outline.alphaF() * 0.5F);
  const QPolygonF body(
      {{c - 0.28 * w, 0.94 * h}, {c + 0.28 * w, 0.94 * h}, {c + 0.112 * w, 0.14 * h}, {c - 0.112 * w, 0.14 * h}});
  painter.setPen(QPen(outline, 1.2));
  painter.setBrush(bodyFill);
  painter.drawPolygon(body);
  // The line across the body at the pivot: the trapezoid's half width there.
  const double t = (0.94 * h - pivot.y()) / (0.94 * h - 0.14 * h);
  // t is 0 at the base and 1 at the top. Here it is (0.94 - 0.699) / 0.8, about 0.30, which makes
  // the half width about 0.229 of w, or 14.7 on a 64 wide face.
  const double half = 0.28 * w + (0.112 * w - 0.28 * w) * t;
  painter.drawLine(QPointF(c - half, pivot.y()), QPointF(c + half, pivot.y()));

  const double radius = 0.699 * h - 0.04 * h;
  const double spread = std::numbers::pi / 7;
  QColor scale = primary;
  scale.setAlphaF(primary.alphaF() * 0.45F);
  painter.setPen(QPen(scale, 1.4));
  painter.setBrush(Qt::NoBrush);
  const QRectF arc(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius);
  const double spanDegrees = 2 * spread * 180 / std::numbers::pi;
  // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock, so 90 is
  // straight up. The span is about 51.4 degrees and starts at about 64.3.
  painter.drawArc(arc, static_cast<int>((90 - spanDegrees / 2) * 16), static_cast<int>(spanDegrees * 16));

  // A swing of 1 or -1 puts the rod's end on the right or left end of the scale arc.
  const double theta = std::clamp(tick.swing(), -1.0, 1.0) * spread;
  const QPointF end(c + radius * std::sin(theta), pivot.y() - radius * std::cos(theta));
  painter.setPen(QPen(primary, 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(pivot, end);
  painter.setPen(Qt::NoPen);
  painter.setBrush(outline);
  painter.drawEllipse(pivot, 2.5, 2.5);

  const QPointF weight = pivot + (end - pivot) * 0.7;
  if (tick.flash()) {
    QColor halo = primary;
    halo.setAlphaF(primary.alphaF() * 0.35F);
    painter.setBrush(halo);
    painter.drawEllipse(weight, 11, 11);
  }
  const double weightRadius = tick.flash() ? 6.5 : 4.5;
  painter.setBrush(primary);
  painter.drawEllipse(weight, weightRadius, weightRadius);
  painter.restore();
}

}  // namespace detail

namespace {

QColor metronomeWithAlpha(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// A part of the indicator drawn by a function of its own.
class MetronomeIndicatorPart final : public QWidget {
 public:
  MetronomeIndicatorPart(std::function<void(QWidget&, QPainter&)> paint, QWidget* parent)
      : QWidget(parent), paint_(std::move(paint)) {
    // Lets presses through to the indicator, which holds the mouse handlers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_(*this, painter);
  }

 private:
  std::function<void(QWidget&, QPainter&)> paint_;
};

constexpr int kIndicatorNumberHeight = 48;
constexpr double kIndicatorStripHeight = 4;
constexpr double kIndicatorStripGap = 3;

}  // namespace

MetronomeIndicator::MetronomeIndicator(MetronomeIndicatorInputs inputs, std::unique_ptr<FrameTicker> ticker,
                                       OneShotTimers& timers, QWidget* parent)
    : QWidget(parent) {
  setFixedWidth(kWidth);
  // Made before the parts, since their paint functions read it.
  state_ = new detail::MetronomeIndicatorState(std::move(inputs), std::move(ticker), timers, this);

  number_ = new MetronomeIndicatorPart(
      [this](QWidget& self, QPainter& painter) {
        const AppTheme& theme = themeForPainting(&self);
        QFont font = self.font();
        font.setPixelSize(40);
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        const QString text = QString::number(state_->countInNumber());
        // The shadow: the text once more, a little offset and faint.
        painter.setPen(metronomeWithAlpha(theme.scheme.surfaceContainerHighest, 0.55));
        painter.drawText(QRectF(self.rect()).translated(0, 1.5), Qt::AlignCenter, text);
        painter.setPen(theme.scheme.primary);
        painter.drawText(QRectF(self.rect()), Qt::AlignCenter, text);
      },
      this);
  number_->setObjectName(QStringLiteral("metronome-count-in-number"));
  number_->setFixedSize(kWidth, kIndicatorNumberHeight);

  strip_ = new MetronomeIndicatorPart(
      [this](QWidget& self, QPainter& painter) {
        const AppTheme& theme = themeForPainting(&self);
        const int bars = std::max(state_->countInBars(), 1);
        // Two bars on a width of 64 give (64 - 3) / 2 = 30.5 each, the second starting at 33.5.
        // The lower limit of 1 bar keeps the division valid.
        const double segment = (self.width() - (bars - 1) * kIndicatorStripGap) / bars;
        const int current = state_->currentCountInBar();
        for (int i = 0; i < bars; ++i) {
          const QColor color = i == current  ? theme.scheme.primary
                               : i < current ? metronomeWithAlpha(theme.scheme.primary, 0.45)
                                             : metronomeWithAlpha(theme.scheme.onSurface, 0.14);
          painter.fillRect(QRectF(i * (segment + kIndicatorStripGap), 0, segment, kIndicatorStripHeight), color);
        }
      },
      this);
  strip_->setObjectName(QStringLiteral("metronome-count-in-bars"));
  strip_->setFixedSize(kWidth, static_cast<int>(kIndicatorStripHeight));

  face_ = new MetronomeIndicatorPart(
      [this](QWidget& self, QPainter& painter) {
        const AppTheme& theme = themeForPainting(&self);
        // Inset by half the pen width, so that the outline is not cut off at the widget's edge.
        const QRectF box = QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(metronomeWithAlpha(theme.scheme.outlineVariant, 0.4), 1));
        painter.setBrush(metronomeWithAlpha(theme.scheme.surfaceContainerHigh, 0.92));
        painter.drawRoundedRect(box, 10, 10);
        detail::MetronomeFacePainter{theme.scheme.primary, theme.scheme.outlineVariant}.paint(
            painter, QSizeF(self.size()), state_->tick());
      },
      this);
  face_->setObjectName(QStringLiteral("metronome-face"));
  face_->setFixedSize(kWidth, kWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(number_, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  column->addWidget(strip_, 0, Qt::AlignHCenter);
  column->addSpacing(3);
  column->addWidget(face_, 0, Qt::AlignHCenter);
  // Ties the widget's size to the layout's hint, so it shrinks when the number and the strip hide.
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(&state_->tick(), &MetronomeTick::changed, face_, qOverload<>(&QWidget::update));
  connect(state_, &detail::MetronomeIndicatorState::rebuildNeeded, this, &MetronomeIndicator::rebuild);
  rebuild();
}

void MetronomeIndicator::setInputs(MetronomeIndicatorInputs inputs) { state_->setInputs(std::move(inputs)); }

void MetronomeIndicator::rebuild() {
  const bool counting = state_->countInShown();
  number_->setVisible(counting);
  // A single bar needs no strip to tell which bar is counted.
  strip_->setVisible(counting && state_->countInBars() > 1);
  const bool interactive = state_->inputs().onTap || state_->inputs().onDoubleTap;
  // Without a tap handler the indicator lets the pointer through to what lies below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
  number_->update();
  strip_->update();
  // Resized now, so that the host places it in the same frame.
  if (layout()) layout()->activate();
}

void MetronomeIndicator::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && state_->inputs().onTap) {
    // Copied, as the tap may replace the inputs that hold it.
    const std::function<void()> tap = state_->inputs().onTap;
    tap();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MetronomeIndicator::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && state_->inputs().onDoubleTap) {
    const std::function<void()> doubleTap = state_->inputs().onDoubleTap;
    doubleTap();
    event->accept();
    return;
  }
  // Qt's default handler calls mousePressEvent(), so without onDoubleTap the second click counts
  // as another tap.
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace qv
