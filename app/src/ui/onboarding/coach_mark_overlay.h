#pragma once

// The drawing of one stop of the coach tour over the whole window: a dim
// with a rounded spotlight cut around the stop's control, an amber ring, a
// card with the caption, the counter and the tour's buttons, and a caret
// from the card to the control. Pointer input outside the spotlight is
// caught, so only the spotlighted control and the card can be used. The
// host builds a new overlay for every change; the overlay keeps no state.
//
// The geometry is pure (the functions below); the widgets only place and
// paint what it gives. Thread: the UI thread.

#include "ui/metrics/text_width.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

inline constexpr qreal kSpotlightMargin = 6;
inline constexpr qreal kSpotlightWindowInset = 4;
inline constexpr qreal kSpotlightRadius = 10;
inline constexpr QRgb kCoachDimColor = 0x73000000;
inline constexpr QRgb kCoachAmber = 0xFFFFC940;
inline constexpr qreal kCoachRingWidth = 1.5;
inline constexpr qreal kCoachCardMaxWidth = 460;
inline constexpr qreal kCoachCardWindowInset = 16;
inline constexpr qreal kCoachCardGap = 10;
inline constexpr qreal kCoachCardRadius = 8;
inline constexpr QRgb kCoachNextTextColor = 0xDD000000;

// Where the card sits relative to the spotlight, in the order tried.
enum class CoachMarkPlacement { below, above, trailing, leading };

// `target` grown by 6 and, in a window wider and taller than 8, kept 4
// inside it.
QRectF coachMarkSpotlight(const QRectF& target, const QSizeF& window);

// The card's width in a window `windowWidth` wide: min(W − 32, 460).
qreal coachMarkCardWidth(qreal windowWidth);
// The card's greatest height: max(H − 32, 0).
qreal coachMarkCardMaxHeight(qreal windowHeight);

struct CoachMarkCardPosition {
  QPointF topLeft;
  // None when no side has room and the card overlaps the spotlight.
  std::optional<CoachMarkPlacement> placement;
  // The target's centre relative to the card's top-left corner.
  QPointF caretAnchor;
};

// Places a card of `card` size beside `spotlight`: below, above, right or
// left, the first that fits 16 inside the window, else over the roomier
// side, clamped.
CoachMarkCardPosition placeCoachMarkCard(const QSizeF& window, const QSizeF& card, const QRectF& spotlight,
                                         const QPointF& targetCenter);

// The caret's triangle in card coordinates: the two base points on the side
// facing the target, then the tip 8 beyond it; none without a placement or
// on a side shorter than 40.
std::optional<std::array<QPointF, 3>> coachMarkCaret(const CoachMarkCardPosition& position, const QSizeF& card);

// The strips around the spotlight widened to include the target (above,
// below, left, right), each clipped to the window; empty ones dropped.
std::vector<QRectF> coachMarkBarrierRects(const QRectF& spotlight, const QRectF& target, const QSizeF& window);

// Desktop wording: every whole word "Tap" becomes "Click" and "tap"
// becomes "click", case-sensitive.
QString coachMarkCaption(const QString& caption);

struct CoachMarkCaptionSpan {
  QString text;
  int weight;  // 400 plain, 600 semi-bold

  friend bool operator==(const CoachMarkCaptionSpan&, const CoachMarkCaptionSpan&) = default;
};

// The caption's runs: split at "**", odd pieces semi-bold, empty pieces
// dropped.
std::vector<CoachMarkCaptionSpan> parseCoachMarkCaptionSpans(const QString& caption);

// One button of the card's footer, for the one-line test.
struct CoachMarkFooterButton {
  QString label;
  bool filled;
};

// The card's buttons for a stop: Skip (not on the last stop), Back (when a
// back action exists), Done (last stop), then Next or "Open Settings".
std::vector<CoachMarkFooterButton> coachMarkFooterButtons(bool isLastStop, bool canGoBack);

// The width a footer button takes: its label in `labelFont` (the large
// label style) + 24 for a text button, + 48 for the filled one, at least 64.
qreal coachMarkButtonWidth(const CoachMarkFooterButton& button, const QFont& labelFont, TextScaler scaler);

// Whether the counter, a 4 gap and the buttons 4 apart fit on one line of
// `available` width.
bool coachMarkFooterFitsOneLine(qreal available, const QString& counter, const QFont& counterFont,
                                const std::vector<CoachMarkFooterButton>& buttons, const QFont& labelFont,
                                TextScaler scaler);

// The fields of an overlay.
struct CoachMarkOverlaySpec {
  // In the overlay's coordinates; none until the host found the target.
  std::optional<QRectF> targetRect;
  QSizeF screenSize;
  QString caption;
  std::function<void()> onSkip;
  std::function<void()> onNext;
  // None: no Back button.
  std::function<void()> onBack;
  int stopNumber = 1;
  int stopCount = 4;
  bool isLastStop = false;
  bool reviewing = false;
};

class CoachMarkCard;

// One stop drawn over a widget of `screenSize`. Children by object name:
// "coach-mark-spotlight" (the dim, transparent for the mouse),
// "coach-mark-barrier" (the pointer catchers), "coach-mark-card",
// "coach-mark-caret".
class CoachMarkOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit CoachMarkOverlay(CoachMarkOverlaySpec spec, QWidget* parent = nullptr);

  const CoachMarkOverlaySpec& spec() const { return spec_; }
  // The spotlight, when a target is shown and not reviewing.
  const std::optional<QRectF>& spotlight() const { return spotlight_; }
  CoachMarkCard* card() const { return card_; }
  // Where the card stands (none when empty).
  const std::optional<CoachMarkCardPosition>& cardPosition() const { return position_; }
  // Where the overlay takes the pointer: everything but the spotlight and
  // the target (the card always); empty when it shows nothing.
  QRegion pointerRegion() const;
  // Whether it draws anything (an empty overlay waits for its target).
  bool isEmpty() const { return !spec_.reviewing && !spec_.targetRect; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void placeCard();

  CoachMarkOverlaySpec spec_;
  std::optional<QRectF> spotlight_;
  std::optional<CoachMarkCardPosition> position_;
  CoachMarkCard* card_ = nullptr;
  QWidget* cardScroll_ = nullptr;
  QWidget* caret_ = nullptr;
};

// The card: caption, a 6 gap, the footer of counter and buttons; margins
// 14/10/8/8, face in the highest surface container, a 1-px outline-variant
// border, radius 8. Buttons by object name: "coach-mark-skip",
// "coach-mark-back", "coach-mark-done", "coach-mark-next".
class CoachMarkCard : public QWidget {
  Q_OBJECT
 public:
  CoachMarkCard(const CoachMarkOverlaySpec& spec, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  // Whether the footer is one row at the card's width now.
  bool footerIsOneLine() const { return oneLine_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the children for `width` and returns the height.
  int layoutFor(int width, bool apply) const;

  QWidget* caption_;
  QWidget* counter_;
  QString counterText_;
  QFont counterFont_;
  QFont labelFont_;
  TextScaler scaler_;
  std::vector<QWidget*> buttons_;
  std::vector<CoachMarkFooterButton> buttonSpecs_;
  mutable bool oneLine_ = true;
};

}  // namespace qv
