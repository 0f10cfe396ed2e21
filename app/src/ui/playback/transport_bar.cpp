/*
 * Lays out and drives a bar with the title, seek slider, time and buttons of one player at a time.
 * setInputs stores the inputs, reconnects if the player differs and refreshes. A change in the
 * player runs refreshState, then relayout, which asks transportBudget what fits and ends in
 * refreshProgress; a progress signal runs refreshProgress alone. The scrub position is owned
 * outside: it leaves through a callback and comes back with the inputs. VolumeControl joins the
 * row only for a player that supports volume.
 */
#include "ui/playback/transport_bar.h"

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "reference/reference_player.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace qv {

namespace {

constexpr qreal kEdgeGap = 4;
constexpr qreal kDockedGap = 8;
constexpr qreal kTransportGlyph = 22;
constexpr std::chrono::seconds kSkip{5};
constexpr double kWheelStep = 0.05;
constexpr QSize kVolumePopup{44, 140};
constexpr int kRingSide = 16;

QString unknownTime() { return QStringLiteral("--:--"); }

// Players count in microseconds and the slider in milliseconds. The fraction is cut off, so 1999
// us gives 1.
qint64 wholeMillis(std::chrono::microseconds value) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(value).count();
}

// A left click moves the thumb to the pointer and starts a drag there, so
// that a click seeks once, at its release, as a drag does.
class JumpingSliderStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// A thin track (2) with a round thumb (radius 6; 12 while pressed).
class SeekSlider final : public QSlider {
 public:
  explicit SeekSlider(Qt::Orientation orientation, QWidget* parent = nullptr) : QSlider(orientation, parent) {
    auto* style = new JumpingSliderStyle;
    // setStyle does not take ownership; as a child, the style is freed together with the slider.
    style->setParent(this);
    setStyle(style);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Without focus the slider cannot take the arrow keys away from the rest of the window.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only the handle's position comes from the style; the drawing is done here. The thumb
    // therefore appears where the style lets the pointer grab it.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPointF thumb = QRectF(handle).center();
    QColor active = scheme.primary;
    QColor inactive = scheme.onSurface;
    inactive.setAlphaF(0.24);
    if (!isEnabled()) {
      active = inactive;
    }
    const bool horizontal = orientation() == Qt::Horizontal;
    const qreal thickness = 2;
    if (horizontal) {
      const qreal y = height() / 2.0;
      // The ends are inset by the thumb's radius: at a width of 200 the track runs from 6 to 194,
      // and the active part stops at the thumb's centre.
      painter.fillRect(QRectF(6, y - thickness / 2, width() - 12, thickness), inactive);
      painter.fillRect(QRectF(6, y - thickness / 2, thumb.x() - 6, thickness), active);
    } else {
      const qreal x = width() / 2.0;
      painter.fillRect(QRectF(x - thickness / 2, 6, thickness, height() - 12), inactive);
      // A vertical slider grows upwards, so the active part lies between the thumb and the bottom
      // end.
      painter.fillRect(QRectF(x - thickness / 2, thumb.y(), thickness, height() - 6 - thumb.y()), active);
    }
    const QPointF centre = horizontal ? QPointF(thumb.x(), height() / 2.0) : QPointF(width() / 2.0, thumb.y());
    if (isEnabled() && (isSliderDown() || underMouse())) {
      QColor overlay = active;
      overlay.setAlphaF(0.12);
      painter.setPen(Qt::NoPen);
      painter.setBrush(overlay);
      painter.drawEllipse(centre, 12, 12);
    }
    // A disabled slider is just the pale track: both parts share one colour, and the thumb is left
    // out.
    if (!isEnabled()) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(active);
    painter.drawEllipse(centre, 6, 6);
  }
};

// The indeterminate ring shown in the play slot while the player buffers.
class BufferingRing final : public QWidget {
 public:
  explicit BufferingRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(kRingSide, kRingSide);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // Twelve steps of 30 degrees at 80 ms make one turn in 0.96 s.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs only while the ring is visible, so a hidden ring asks for no repaints.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeForPainting(this).scheme.primary, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree, counterclockwise. The negated start makes the ring
    // turn clockwise as angle_ grows, and the span of 270 leaves a quarter open.
    painter.drawArc(QRectF(1, 1, kRingSide - 2, kRingSide - 2), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

// The hide/show video button: a chevron, down while the video shows.
class ChevronButton final : public QAbstractButton {
 public:
  ChevronButton(ChevronMark* chevron, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(static_cast<int>(kTransportSlot), kTransportBarHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The button takes ownership of the mark. The mark ignores the mouse, since it lies on top and
    // would otherwise catch the clicks and hovers meant for the button.
    chevron->setParent(this);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->move((width() - chevron->width()) / 2, (height() - chevron->height()) / 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() && !isDown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor layer = themeForPainting(this).scheme.onSurface;
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    painter.drawEllipse(QRectF(rect()).center(), 19, 19);
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
    return QAbstractButton::event(event);
  }
};

// For a ringed button the size is that of the ring, 22, and the glyph inside is drawn at 0.6 of
// it; a plain glyph gets 24.
PlaybackButton* transportButton(PlaybackGlyph glyph, const QString& name, bool ringed, QWidget* parent) {
  auto* button = new PlaybackButton(glyph, ringed ? kTransportGlyph : 24,
                                    QSize(static_cast<int>(kTransportSlot), kTransportBarHeight), ringed, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// Gives things up in a fixed order until the slider can keep its minimum width: first the full
// label for the compact one, then the label altogether, then the restart button, and last the size
// button, which exists only with a docked video.
TransportBudget transportBudget(qreal available, qreal fullLabelWidth, qreal compactLabelWidth, bool videoDocked,
                                bool supportsVolume) {
  TransportBudget budget;
  qreal buttons = kTransportBaseButtons;
  if (videoDocked) buttons += kTransportDockedButtons;
  if (supportsVolume) buttons += kTransportSlot;
  // Captures `buttons` by reference, so each later call counts only the buttons that are still in
  // the row.
  const auto fits = [&](qreal label) { return buttons + label + kTransportSeekMinimum <= available; };
  qreal label = fullLabelWidth + kTransportLabelPadding;
  budget.label = TransportLabel::full;
  if (!fits(label)) {
    label = compactLabelWidth + kTransportLabelPadding;
    budget.label = TransportLabel::compact;
    if (!fits(label)) {
      label = 0;
      budget.label = TransportLabel::none;
    }
  }
  // `label` is what the steps above left, so restart goes only if the row is too wide even without
  // a label.
  budget.restart = fits(label);
  if (!budget.restart) buttons -= kTransportSlot;
  budget.sizeButton = videoDocked;
  if (!fits(label) && videoDocked) {
    budget.sizeButton = false;
    buttons -= kTransportSlot;
  }
  budget.labelWidth = label;
  budget.buttons = buttons;
  // The row is at least as wide as the bar. If it still does not fit after all the cuts, it grows
  // past `available` and the slider keeps its minimum.
  budget.rowWidth = std::max(available, buttons + label + kTransportSeekMinimum);
  return budget;
}

// Gives the text whose width is reserved for the time label, with an 8 for each digit. A duration
// of 12 minutes gives "88:88" and one of 125 minutes "888:88", since minutes are not split into
// hours. A negative duration counts as 0 and gives "8:88".
QString widestTimeText(std::chrono::microseconds duration) {
  const qint64 minutes = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::minutes>(duration).count());
  return QString(QString::number(minutes).size(), QLatin1Char('8')) + QStringLiteral(":88");
}

namespace detail {

VolumeControl::VolumeControl(ReferencePlayerController& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      button_(transportButton(PlaybackGlyph::volumeUp, QStringLiteral("transport-volume"), false, this)) {
  setFixedSize(button_->size());
  // Entering, leaving and the wheel are watched from outside the button, in eventFilter; only the
  // click uses its signal.
  button_->installEventFilter(this);
  // toggleMuteAction returns a callable, and the second pair of parentheses runs it.
  connect(button_, &QAbstractButton::clicked, this, [this] { player_.toggleMuteAction()(); });
  connect(&player_.volumeNotifier(), &PlaybackNotifier::changed, this, &VolumeControl::refresh);
  refresh();
}

// The popup is a child of the window and not of this widget, so it would stay behind if it were
// not deleted here.
VolumeControl::~VolumeControl() { delete popup_; }

void VolumeControl::refresh() {
  const PlaybackVolume volume = player_.volumeNotifier().value();
  // A level of 0 counts as muted even when the flag is not set.
  const bool muted = volume.muted || volume.level <= 0;
  button_->setGlyph(muted ? PlaybackGlyph::volumeOff
                          : (volume.level >= 0.5 ? PlaybackGlyph::volumeUp : PlaybackGlyph::volumeDown));
  setShortcutTooltip(button_, {muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"), QString()});
  // A thumb under the user's finger is left alone. Otherwise the slider follows the player with
  // its signals blocked, because valueChanged would send the same level back through setVolume.
  if (popupSlider_ && !popupSlider_->isSliderDown()) {
    const QSignalBlocker quiet(popupSlider_);
    popupSlider_->setValue(static_cast<int>(std::lround(volume.level * 100)));
  }
}

void VolumeControl::openPopup() {
  // Entering the button again while the popup is open keeps the one there is.
  if (popup_) return;
  // The window is the parent because a child of the bar would be clipped to the bar's height, and
  // the popup has to rise above it.
  QWidget* host = window();
  popup_ = new QWidget(host);
  popup_->setObjectName(QStringLiteral("transport-volume-popup"));
  popup_->setAutoFillBackground(true);
  popup_->setFixedSize(kVolumePopup);
  popup_->installEventFilter(this);
  popupSlider_ = new SeekSlider(Qt::Vertical, popup_);
  popupSlider_->setRange(0, 100);
  popupSlider_->setGeometry(0, 8, kVolumePopup.width(), kVolumePopup.height() - 16);
  // Set before the connection below, so opening the popup sends no volume to the player.
  popupSlider_->setValue(static_cast<int>(std::lround(player_.volumeNotifier().value().level * 100)));
  connect(popupSlider_, &QSlider::valueChanged, this, [this](int value) {
    runDetached(&player_, QStringLiteral("Set reference volume"), player_.setVolume(value / 100.0));
  });
  // Centres the popup over the button with its lower edge on the button's top: for a button at y
  // 500 the popup, 140 high, starts at 360. With less than 140 above the button it is held at the
  // window's top edge.
  const QPoint anchor = button_->mapTo(host, QPoint((button_->width() - kVolumePopup.width()) / 2, 0));
  popup_->move(anchor.x(), std::max(0, anchor.y() - kVolumePopup.height()));
  popup_->show();
  popup_->raise();
}

// The popup and its button are separate widgets, so going from one to the other counts as leaving.
// The pointer's actual place therefore decides, and a drag that has wandered outside also keeps
// the popup open.
void VolumeControl::closePopupUnlessPointed() {
  if (!popup_) return;
  const QPoint global = QCursor::pos();
  const bool pointed = popup_->rect().contains(popup_->mapFromGlobal(global)) ||
                       button_->rect().contains(button_->mapFromGlobal(global));
  if (pointed || (popupSlider_ && popupSlider_->isSliderDown())) return;
  popup_->deleteLater();
  // Cleared at once, so that refresh and openPopup do not meet a popup that is only waiting to be
  // deleted.
  popup_ = nullptr;
  popupSlider_ = nullptr;
}

bool VolumeControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_ && event->type() == QEvent::Enter) openPopup();
  // Both the button and the popup carry this filter, so leaving either one leads here. The check
  // waits until the current event has been handled.
  if (event->type() == QEvent::Leave) QTimer::singleShot(0, this, &VolumeControl::closePopupUnlessPointed);
  if (watched == button_ && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const double level = player_.volumeNotifier().value().level;
    const double next = wheel->angleDelta().y() > 0 ? level + kWheelStep : level - kWheelStep;
    runDetached(&player_, QStringLiteral("Set reference volume"), player_.setVolume(next));
    // Consumed, so the wheel does not also reach the scroll area around the row.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

TransportBar::TransportBar(TransportBarInputs inputs, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("transport-bar"));
  setFixedHeight(kTransportBarHeight);
  // A promise to Qt that paintEvent covers the whole rectangle, which its first fill does. A
  // transparent fill there would break it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row's width is set from the budget in relayout, not by the scroll area.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  row_ = new QWidget;
  row_->setObjectName(QStringLiteral("transport-row"));
  // The scroll area takes ownership of the row, and the row in turn owns the controls created
  // below.
  scroll_->setWidget(row_);

  title_ = new QLabel(row_);
  title_->setObjectName(QStringLiteral("transport-title"));
  title_->setTextFormat(Qt::PlainText);
  slider_ = new SeekSlider(Qt::Horizontal, row_);
  slider_->setObjectName(QStringLiteral("transport-slider"));
  time_ = new QLabel(row_);
  time_->setObjectName(QStringLiteral("transport-time"));
  time_->setTextFormat(Qt::PlainText);
  time_->setAlignment(Qt::AlignCenter);
  restart_ = transportButton(PlaybackGlyph::skipToStart, QStringLiteral("transport-restart"), true, row_);
  setShortcutTooltip(restart_, {QStringLiteral("Restart track"), primaryCombo(QStringLiteral("Shift+Left"))});
  back_ = transportButton(PlaybackGlyph::rewind, QStringLiteral("transport-back"), true, row_);
  setShortcutTooltip(back_, {QStringLiteral("Skip back"), primaryCombo(QStringLiteral("Left"))});
  playPause_ = transportButton(PlaybackGlyph::play, QStringLiteral("transport-play-pause"), false, row_);
  ring_ = new BufferingRing(row_);
  ring_->setObjectName(QStringLiteral("transport-buffering"));
  ahead_ = transportButton(PlaybackGlyph::fastForward, QStringLiteral("transport-ahead"), true, row_);
  setShortcutTooltip(ahead_, {QStringLiteral("Skip ahead"), primaryCombo(QStringLiteral("Right"))});
  stop_ = transportButton(PlaybackGlyph::stop, QStringLiteral("transport-stop"), false, row_);
  setShortcutTooltip(stop_, {QStringLiteral("Stop"), QStringLiteral("Ctrl+Shift+Space")});
  size_ = transportButton(PlaybackGlyph::aspectRatio, QStringLiteral("transport-size"), false, row_);
  chevron_ = new ChevronMark(40);
  auto* hide = new ChevronButton(chevron_, row_);
  hide->setObjectName(QStringLiteral("transport-hide"));
  hide_ = hide;

  // The handlers read inputs_ at the click, so they act on the player that setInputs stored last
  // and do nothing when there is none.
  connect(restart_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.player)
      runDetached(inputs_.player, QStringLiteral("Restart reference track"), inputs_.player->seek(0us));
  });
  connect(back_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.player) runDetached(inputs_.player, QStringLiteral("Skip back"), seekBy(*inputs_.player, -kSkip));
  });
  connect(ahead_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.player) runDetached(inputs_.player, QStringLiteral("Skip ahead"), seekBy(*inputs_.player, kSkip));
  });
  connect(playPause_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.player) inputs_.player->togglePlayPauseAction()();
  });
  connect(stop_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.player) inputs_.player->stopAction()();
  });
  connect(size_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.cycleSize) inputs_.cycleSize();
  });
  connect(hide, &QAbstractButton::clicked, this, [this] {
    if (inputs_.flipHidden) inputs_.flipHidden();
  });
  // sliderMoved comes only from a drag, so the setValue in refreshProgress never reaches setScrub.
  connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
    if (inputs_.setScrub) inputs_.setScrub(static_cast<double>(value));
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    // Read before the scrub ends. The slider no longer counts as held here, so a refresh caused by
    // setScrub could put it back at the player's position, and the seek would then go there.
    const int value = slider_->value();
    if (inputs_.setScrub) inputs_.setScrub(std::nullopt);
    if (inputs_.seek) inputs_.seek(std::chrono::milliseconds(value));
  });
  // Has to come last, since it refreshes the widgets created above.
  setInputs(std::move(inputs));
}

TransportBar::~TransportBar() {
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

void TransportBar::setInputs(TransportBarInputs inputs) {
  inputs_ = std::move(inputs);
  // Goes before refreshState, because it creates or removes the volume control that the relayout
  // there puts into the row.
  connectPlayer();
  refreshState();
}

void TransportBar::connectPlayer() {
  // The same player keeps its connections and its volume control, so inputs that change only the
  // scrub or a label do not close an open volume popup.
  if (connected_ == inputs_.player) return;
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
  connections_.clear();
  delete volume_;
  volume_ = nullptr;
  connected_ = inputs_.player;
  if (!connected_) return;
  connections_.push_back(
      connect(&connected_->progressNotifier(), &PlaybackNotifier::changed, this, &TransportBar::refreshProgress));
  connections_.push_back(connect(connected_, &ReferencePlayerController::changed, this, &TransportBar::refreshState));
  if (connected_->supportsVolume()) {
    volume_ = new VolumeControl(*connected_, row_);
    volume_->show();
  }
}

bool TransportBar::seekable() const {
  // A length of zero is not seekable, which leaves the slider disabled.
  return inputs_.player && inputs_.player->reportsTrackLength() && inputs_.player->duration() >= 1us;
}

QLabel* TransportBar::timeLabel() const { return budget_.label == TransportLabel::none ? nullptr : time_; }

PlaybackButton* TransportBar::button(const QString& objectName) const {
  // The search goes down through nested children, so the button inside VolumeControl is found too.
  // An unknown name gives null, and so does "transport-hide", which is not a PlaybackButton.
  return row_->findChild<PlaybackButton*>(objectName);
}

void TransportBar::refreshState() {
  ReferencePlayerController* player = inputs_.player;
  const bool playing = player && player->isPlaying();
  playPause_->setGlyph(playing ? PlaybackGlyph::pause : PlaybackGlyph::play);
  setShortcutTooltip(playPause_,
                     {playing ? QStringLiteral("Pause") : QStringLiteral("Play"), QStringLiteral("Ctrl+Space")});
  const bool buffering = player && player->isBuffering();
  // The play button and the ring share one slot, so exactly one of them is shown.
  playPause_->setVisible(!buffering);
  ring_->setVisible(buffering);
  const QString title = player ? player->title().value_or(QString()) : QString();
  // The whole title is kept in a property because the label's own text may be shortened; relayout
  // elides it afresh for each width.
  if (title_->property("fullTitle").toString() != title) {
    title_->setProperty("fullTitle", title);
    title_->setToolTip(title);
  }
  const bool length = player && player->reportsTrackLength();
  back_->setEnabled(length);
  ahead_->setEnabled(length);
  setShortcutTooltip(
      size_, {QStringLiteral("Video size: ") + inputs_.sizeLabel + QStringLiteral(" - next ") + inputs_.nextSizeLabel,
              QStringLiteral("V")});
  setShortcutTooltip(hide_, {inputs_.videoHidden ? QStringLiteral("Show video") : QStringLiteral("Hide video"),
                             QStringLiteral("Shift+V")});
  chevron_->setFlipped(inputs_.videoHidden);
  relayout();
}

QString TransportBar::timeText() const {
  ReferencePlayerController* player = inputs_.player;
  if (!player || !player->reportsTrackLength()) return unknownTime();
  const std::chrono::microseconds position =
      inputs_.scrub ? std::chrono::microseconds(std::llround(*inputs_.scrub * 1000)) : player->position();
  QString text = inputs_.formatTime(position);
  if (budget_.label == TransportLabel::full) text += QStringLiteral(" / ") + inputs_.formatTime(player->duration());
  return text;
}

void TransportBar::refreshProgress() {
  ReferencePlayerController* player = inputs_.player;
  slider_->setEnabled(seekable());
  const qint64 durationMs = player ? wholeMillis(player->duration()) : 0;
  // QSlider works with int, so the length is capped at its maximum, about 24.8 days in
  // milliseconds. The lower bound of 1 keeps the range from being empty without a player or a
  // length.
  const int maximum = static_cast<int>(std::clamp<qint64>(durationMs, 1, std::numeric_limits<int>::max()));
  if (slider_->maximum() != maximum) slider_->setRange(0, maximum);
  // While the thumb is held the user's position counts, and progress must not pull it away.
  if (!slider_->isSliderDown()) {
    const double value =
        inputs_.scrub ? *inputs_.scrub : static_cast<double>(player ? wholeMillis(player->position()) : 0);
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>(std::clamp<double>(std::round(value), 0, maximum)));
  }
  if (budget_.label != TransportLabel::none && inputs_.formatTime) {
    const QString text = timeText();
    if (time_->text() != text) time_->setText(text);
  }
}

// Works out the whole row afresh, from left to right: title, slider, time, buttons. `x` is the
// left edge of the next item.
void TransportBar::relayout() {
  ReferencePlayerController* player = inputs_.player;
  const AppTheme& theme = themeForPainting(this);
  const TextScaler scaler = textScaleOf(this);
  const QFont font = scaler.scaled(theme.text.bodySmall.font(this->font()));
  const bool length = player && player->reportsTrackLength();
  const QString widest = widestTimeText(player ? player->duration() : 0us);
  const QString full = length ? widest + QStringLiteral(" / ") + widest : unknownTime();
  const QString compact = length ? widest : unknownTime();
  // The font already carries the text scale, so none is added in measuring. The widths come from
  // the widest text for this duration and not from the current time, so the buttons stay put while
  // the digits change.
  fullLabelWidth_ = measureTextWidth(full, font, TextScaler::none(), true);
  compactLabelWidth_ = measureTextWidth(compact, font, TextScaler::none(), true);
  const bool volume = player && player->supportsVolume();
  budget_ = transportBudget(width(), fullLabelWidth_, compactLabelWidth_, inputs_.videoDocked, volume);

  const int height = kTransportBarHeight;
  row_->setFixedSize(static_cast<int>(std::ceil(budget_.rowWidth)), height);
  scroll_->setGeometry(rect());
  title_->setFont(font);
  time_->setFont(font);
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, theme.scheme.onSurface);
  title_->setPalette(palette);
  time_->setPalette(palette);

  qreal x = kEdgeGap;
  // The title and the slider share what the buttons and the label leave over.
  const qreal seekArea = budget_.rowWidth - budget_.buttons - budget_.labelWidth;
  // The slider gets three quarters of the area, or its minimum if that is more, but not more than
  // the area itself. An area of 400 gives it 300 and the title 100, as long as the minimum is not
  // above 300; an area equal to the minimum leaves the title no width.
  const qreal sliderWidth = std::max(seekArea * 3 / 4, std::min(kTransportSeekMinimum, seekArea));
  const int titleWidth = static_cast<int>(std::floor(seekArea - sliderWidth));
  title_->setGeometry(static_cast<int>(x), 0, titleWidth, height);
  const QString fullTitle = title_->property("fullTitle").toString();
  title_->setText(QFontMetrics(font).elidedText(fullTitle, Qt::ElideRight, std::max(0, titleWidth)));
  slider_->setGeometry(static_cast<int>(x + seekArea - sliderWidth), 0, static_cast<int>(sliderWidth), height);
  x += seekArea;
  time_->setVisible(budget_.label != TransportLabel::none);
  if (budget_.label != TransportLabel::none) {
    time_->setGeometry(static_cast<int>(x), 0, static_cast<int>(budget_.labelWidth), height);
    x += budget_.labelWidth;
  }
  // A hidden widget takes no room: `x` moves on only for a shown one, so the following buttons
  // close up.
  const auto place = [&](QWidget* widget, bool shown) {
    widget->setVisible(shown);
    if (!shown) return;
    widget->move(static_cast<int>(x), 0);
    x += kTransportSlot;
  };
  place(restart_, budget_.restart);
  place(back_, true);
  // These two do not go through place(): they share a slot, so `x` moves on once for both, and
  // refreshState has already set which of them is visible.
  playPause_->move(static_cast<int>(x), 0);
  ring_->move(static_cast<int>(x + (kTransportSlot - kRingSide) / 2), (height - kRingSide) / 2);
  x += kTransportSlot;
  place(ahead_, true);
  place(stop_, true);
  if (volume_) place(volume_, true);
  if (inputs_.videoDocked) x += kDockedGap;
  place(size_, inputs_.videoDocked && budget_.sizeButton);
  place(hide_, inputs_.videoDocked);
  // Comes last, because the time text depends on the label form chosen in the new budget.
  refreshProgress();
}

void TransportBar::resizeEvent(QResizeEvent*) { relayout(); }

void TransportBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppTheme& theme = themeForPainting(this);
  painter.fillRect(rect(), theme.scheme.surfaceContainer);
  // Elevation 4: a soft edge along the top.
  QColor shade = theme.scheme.shadow;
  shade.setAlphaF(0.18);
  painter.fillRect(QRect(0, 0, width(), 1), shade);
}

bool TransportBar::event(QEvent* event) {
  // A repaint alone would not do, since a new text scale changes the label widths and with them
  // what fits.
  if (event->type() == ScopeChangeEvent::type()) relayout();
  return QWidget::event(event);
}

}  // namespace detail
}  // namespace qv
