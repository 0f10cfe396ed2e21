/*
 * Lays the beat bar and the metronome indicator over the reading area while the host runs. Host
 * signals lead either to rebuild(), which creates and deletes the parts, or to
 * updateIndicatorInputs(), which hands the living indicator fresh inputs. Placement is separate:
 * the dock's footprint and the window width give offsets from the right and bottom edges, which
 * are applied at once or through an animation. A mask cut to the parts lets the pointer reach the
 * view below.
 */
#include "screens/reading/metronome_overlay.h"

#include "screens/reading/metronome_beat_bar.h"
#include "screens/reading/metronome_host.h"
#include "screens/reading/metronome_indicator.h"
#include "ui/foundation/scope.h"
#include "ui/players/dock_footprint_scope.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QEasingCurve>
#include <QEvent>
#include <QRegion>
#include <QVariantAnimation>
#include <algorithm>

namespace qv {
namespace detail {

MetronomeOffsets MetronomeOverlayPosition::place(const std::optional<QSizeF>& footprint, double windowWidth) {
  MetronomeOffsets offsets{kEdge, kEdge};
  if (footprint) {
    const double beside = footprint->width() + kDockGap;
    // The indicator goes beside the dock if the window has room for both, otherwise above it. For
    // a footprint 300 wide that takes 64 + 300 + 8 = 372 plus kDockGap.
    if (windowWidth < MetronomeIndicator::kWidth + beside + 8) {
      offsets.bottom = footprint->height() + kDockGap;
    } else {
      offsets.right = beside;
    }
  }
  // The lower limit holds in every case, also without a dock.
  offsets.bottom = std::max(offsets.bottom, kLowestBottom);
  return offsets;
}

}  // namespace detail

MetronomeOverlay::MetronomeOverlay(MetronomeHost& host, std::function<void()> onPause, std::function<void()> onFlash,
                                   bool paused, QWidget* parent)
    : QWidget(parent), host_(&host), onPause_(std::move(onPause)), onFlash_(std::move(onFlash)), paused_(paused) {
  setObjectName(QStringLiteral("metronome-overlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  move_ = new QVariantAnimation(this);
  move_->setDuration(detail::MetronomeOverlayPosition::kMoveMs);
  move_->setEasingCurve(QEasingCurve::OutCubic);
  // The animated point carries offsets, not a position: x is the distance from the right edge and
  // y the one from the bottom.
  connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const QPointF p = value.toPointF();
    applyOffsets({p.x(), p.y()});
  });
  connect(&host, &MetronomeHost::stateChanged, this, &MetronomeOverlay::rebuild);
  connect(&host, &MetronomeHost::settingsRevisionChanged, this, &MetronomeOverlay::rebuild);
  connect(&host, &MetronomeHost::countingInChanged, this, &MetronomeOverlay::updateIndicatorInputs);
  connect(&host, &MetronomeHost::flashEnabledChanged, this, &MetronomeOverlay::rebuild);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  // The metronome may already run when the overlay is built, and then no signal would announce it.
  rebuild();
  show();
}

// A pause keeps the indicator and only turns its running input off, so the sequence stops and
// later starts over from beat 1.
void MetronomeOverlay::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  updateIndicatorInputs();
}

bool MetronomeOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    // Keeps the layer above its siblings.
    raise();
  }
  // A resize keeps the size, so placing again does not come back here.
  if (watched == indicator_ && event->type() == QEvent::Resize) applyOffsets(shown_);
  return QWidget::eventFilter(watched, event);
}

// The footprint is looked up from this widget, so a new scope or parent can change the answer.
bool MetronomeOverlay::event(QEvent* event) {
  if (event->type() == ScopeChangeEvent::type() || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::Show) {
    followFootprint();
  }
  return QWidget::event(event);
}

void MetronomeOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (beatBar_) beatBar_->setGeometry(0, 0, width(), beatBar_->height());
  // Not animated, so that the indicator stays with the edges during a resize.
  place(false);
}

// Drops the old connection before making the new one, so that only the current footprint moves the
// indicator. A change within that footprint glides; a switch to another one jumps.
void MetronomeOverlay::followFootprint() {
  DockFootprint* footprint = DockFootprintScope::maybeOf(this);
  if (footprint == footprint_) return;
  disconnect(footprintConnection_);
  footprint_ = footprint;
  if (footprint) footprintConnection_ = connect(footprint, &DockFootprint::changed, this, [this] { place(true); });
  place(false);
}

// Can run any number of times: a part that still fits the host's state is kept and only brought up
// to date.
void MetronomeOverlay::rebuild() {
  if (!host_) return;
  MetronomeHost& host = *host_;
  if (!host.metronomeRunning()) {
    delete indicator_;
    delete beatBar_;
    shownRun_ = 0;
    updateMask();
    return;
  }
  // The bar is part of the flash display, so turning the flash off hides it too.
  const bool barShown = host.beatBar() && host.flashEnabled();
  if (barShown && !beatBar_) {
    beatBar_ = new MetronomeBeatBar(host.tick(), host.hooks().beatsPerBar(), this);
    beatBar_->setGeometry(0, 0, width(), beatBar_->height());
    beatBar_->show();
  } else if (!barShown && beatBar_) {
    delete beatBar_;
  } else if (beatBar_) {
    beatBar_->setBeatsPerBar(host.hooks().beatsPerBar());
  }
  // A new run number means a new start, which needs a fresh indicator and clock; within the same
  // run the count must go on undisturbed.
  if (!indicator_ || shownRun_ != host.runNumber()) {
    delete indicator_;
    shownRun_ = host.runNumber();
    indicator_ = new MetronomeIndicator(indicatorInputs(), host.services().makeTicker(), *host.services().timers, this);
    indicator_->adjustSize();
    // The count-in number and strip come and go: the indicator grows
    // upwards from its place.
    indicator_->installEventFilter(this);
    if (onFlash_) {
      ShortcutTooltipData tooltip;
      tooltip.message = QStringLiteral("Beat flash on/off");
      tooltip.shortcut = QStringLiteral("F");
      tooltip.secondMessage = QStringLiteral("Flash / Flash + bar");
      tooltip.secondShortcut = QStringLiteral("Shift+F");
      tooltip.placedBelow = false;
      new ShortcutTooltip(indicator_, tooltip);
    }
    indicator_->show();
    // followFootprint() places only when the footprint differs from the last one, so the new
    // indicator still needs the call after it.
    followFootprint();
    place(false);
  } else {
    updateIndicatorInputs();
  }
  updateMask();
}

void MetronomeOverlay::updateIndicatorInputs() {
  if (!host_ || !indicator_) return;
  indicator_->setInputs(indicatorInputs());
  indicator_->adjustSize();
  place(false);
}

// The callbacks hold a weak pointer to the host and do nothing once it is gone.
MetronomeIndicatorInputs MetronomeOverlay::indicatorInputs() const {
  MetronomeHost& host = *host_;
  QPointer<MetronomeHost> weak(&host);
  MetronomeIndicatorInputs inputs;
  const std::optional<qint64> tempo = host.metronomeTempo();
  inputs.bpm = tempo ? static_cast<double>(*tempo) : 120.0;
  inputs.running = !paused_;
  inputs.mode = host.countingIn() ? MetronomeMode::countIn : MetronomeMode::free;
  // Two bars of 4 beats give 8 count-in beats. The bar count is the one of this run, not the
  // current setting.
  inputs.countInBeats = host.runCountInBars() * host.hooks().beatsPerBar();
  inputs.beatsPerBar = host.hooks().beatsPerBar();
  inputs.onCountInComplete = [weak] {
    if (weak) weak->onCountInComplete();
  };
  // The click mode decides which callbacks exist: off gives neither, always gives both, and
  // otherwise only the count-in beats report. The beats themselves go on without them.
  if (host.clickMode() != MetronomeClickMode::off) {
    inputs.onCountInBeat = [weak](qint64 beat) {
      if (weak) weak->onCountInBeat(beat);
    };
  }
  if (host.clickMode() == MetronomeClickMode::always) {
    inputs.onBeat = [weak](qint64 beat) {
      if (weak) weak->onBeat(beat);
    };
  }
  inputs.onClockStart = [weak] {
    if (weak) weak->startClickTimeline();
  };
  inputs.flash = host.flashEnabled();
  inputs.onTap = onFlash_;
  inputs.onDoubleTap = onPause_;
  inputs.tick = &host.tick();
  return inputs;
}

void MetronomeOverlay::place(bool animate) {
  const double windowWidth = window() ? window()->width() : width();
  const detail::MetronomeOffsets next =
      detail::MetronomeOverlayPosition::place(footprint_ ? footprint_->value() : std::nullopt, windowWidth);
  target_ = next;
  if (animate && isVisible()) {
    move_->stop();
    // Starts from the offsets now on screen rather than the old target, so a move that interrupts
    // another does not jump.
    move_->setStartValue(QPointF(shown_.right, shown_.bottom));
    move_->setEndValue(QPointF(next.right, next.bottom));
    move_->start();
    return;
  }
  // A move still running would overwrite these offsets with its next step.
  move_->stop();
  applyOffsets(next);
}

void MetronomeOverlay::applyOffsets(const detail::MetronomeOffsets& offsets) {
  shown_ = offsets;
  if (!indicator_) return;
  const QSize size = indicator_->sizeHint();
  // Measured from the far edges, so a taller indicator grows upwards. At a width of 400 and a
  // right offset of 16, the 64 wide indicator starts at 320.
  indicator_->setGeometry(static_cast<int>(width() - offsets.right - size.width()),
                          static_cast<int>(height() - offsets.bottom - size.height()), size.width(), size.height());
  updateMask();
}

void MetronomeOverlay::updateMask() {
  // The layer passes the pointer on everywhere but on its parts.
  QRegion region;
  if (indicator_) region += indicator_->geometry();
  if (beatBar_) region += beatBar_->geometry();
  // Qt treats an empty region as no mask at all, and the layer would then catch every press. One
  // pixel outside the widget masks everything instead.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  setMask(region);
}

}  // namespace qv
