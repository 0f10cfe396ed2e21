#pragma once

// The transport bar along the bottom of the window while a reference player
// holds a track: title and seek slider, the time, restart, skip back and
// ahead, play or pause, stop, the volume where the player has one, and the
// docked video's size and hide buttons. It fits its controls into its width
// by a fixed budget, dropping the least needed first; the row scrolls when
// it is still wider. Each button names its keys in its tooltip; the keys
// themselves belong to the global player keys.
//
// Thread: the UI thread; the player outlives the bar.

#include <QMetaObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QSlider;

namespace qv {

class PlaybackButton;
class ReferencePlayerController;
class ChevronMark;

inline constexpr int kTransportBarHeight = 44;
inline constexpr qreal kTransportSlot = 44;
inline constexpr qreal kTransportBaseButtons = 228;
inline constexpr qreal kTransportDockedButtons = 96;
inline constexpr qreal kTransportSeekMinimum = 104;
inline constexpr qreal kTransportLabelPadding = 8;

enum class TransportLabel { full, compact, none };

// What fits into a bar of `available` width.
struct TransportBudget {
  bool restart = true;
  bool sizeButton = false;
  TransportLabel label = TransportLabel::full;
  // The time label's box, padding included; 0 without a label.
  qreal labelWidth = 0;
  // The fixed buttons and gaps kept.
  qreal buttons = 0;
  qreal rowWidth = 0;
};

TransportBudget transportBudget(qreal available, qreal fullLabelWidth, qreal compactLabelWidth, bool videoDocked,
                                bool supportsVolume);

// The widest time of a track of `duration`: as many "8" as its whole
// minutes have digits, then ":88".
QString widestTimeText(std::chrono::microseconds duration);

namespace detail {

struct TransportBarInputs {
  ReferencePlayerController* player = nullptr;
  bool videoDocked = false;
  bool videoHidden = false;
  QString sizeLabel;
  QString nextSizeLabel;
  // The slider's position in milliseconds while the user drags it.
  std::optional<double> scrub;
  std::function<void(std::optional<double>)> setScrub;
  std::function<void(std::chrono::microseconds)> seek;
  std::function<void()> cycleSize;
  std::function<void()> flipHidden;
  std::function<QString(std::chrono::microseconds)> formatTime;
};

// The player's volume: mute on a press, a popup slider while pointed at,
// ±0.05 per wheel step.
class VolumeControl : public QWidget {
  Q_OBJECT
 public:
  explicit VolumeControl(ReferencePlayerController& player, QWidget* parent = nullptr);
  ~VolumeControl() override;

  PlaybackButton* button() const { return button_; }
  // The popup while it shows, else null.
  QWidget* popup() const { return popup_; }
  void openPopup();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void closePopupUnlessPointed();

  ReferencePlayerController& player_;
  PlaybackButton* button_;
  QWidget* popup_ = nullptr;
  QSlider* popupSlider_ = nullptr;
};

class TransportBar : public QWidget {
  Q_OBJECT
 public:
  explicit TransportBar(TransportBarInputs inputs, QWidget* parent = nullptr);
  ~TransportBar() override;

  // New inputs (the bar's owner rebuilt); the controls are kept.
  void setInputs(TransportBarInputs inputs);
  const TransportBarInputs& inputs() const { return inputs_; }
  const TransportBudget& budget() const { return budget_; }

  QWidget* row() const { return row_; }
  QLabel* titleLabel() const { return title_; }
  QSlider* slider() const { return slider_; }
  // Null while no time label fits.
  QLabel* timeLabel() const;
  PlaybackButton* button(const QString& objectName) const;
  QWidget* bufferingRing() const { return ring_; }
  VolumeControl* volume() const { return volume_; }
  ChevronMark* chevron() const { return chevron_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void connectPlayer();
  void relayout();
  void refreshState();
  void refreshProgress();
  QString timeText() const;
  bool seekable() const;

  TransportBarInputs inputs_;
  ReferencePlayerController* connected_ = nullptr;
  std::vector<QMetaObject::Connection> connections_;
  TransportBudget budget_;
  QScrollArea* scroll_;
  QWidget* row_;
  QLabel* title_;
  QSlider* slider_;
  QLabel* time_;
  PlaybackButton* restart_;
  PlaybackButton* back_;
  PlaybackButton* playPause_;
  QWidget* ring_;
  PlaybackButton* ahead_;
  PlaybackButton* stop_;
  VolumeControl* volume_ = nullptr;
  PlaybackButton* size_;
  QWidget* hide_;
  ChevronMark* chevron_;
  qreal fullLabelWidth_ = 0;
  qreal compactLabelWidth_ = 0;
};

}  // namespace detail
}  // namespace qv
