/*
 * Dims the window around one stop of a guided tour, leaves a rounded hole over the target and
 * stands a captioned card with buttons beside it. The geometry functions keep no state: they turn
 * the target, window and card sizes into the hole, the card's place, its caret and the strips that
 * block the pointer. The overlay builds its layers from the spec in its constructor, then measures
 * the card, places it and adds the caret. In review mode there is no hole and no caret, and the
 * card is centred. Button clicks leave through the callbacks of the spec.
 */
#include "ui/onboarding/coach_mark_overlay.h"

#include "keyboard/action.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/text_look.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

constexpr qreal kCaretHalfWidth = 8;
constexpr qreal kCaretDepth = 8;
// The middle of the caret stays this far from both ends of the card's side, so its base, 8 to
// either side, comes no nearer than 12 to a corner.
constexpr qreal kCaretCornerKeep = 20;
// Twice kCaretCornerKeep: on a shorter side the lower clamp bound in coachMarkCaret would pass the
// upper one, which std::clamp does not allow.
constexpr qreal kCaretLeastSide = 40;
constexpr int kCardLeft = 14;
constexpr int kCardTop = 10;
constexpr int kCardRight = 8;
constexpr int kCardBottom = 8;
constexpr int kCaptionGap = 6;
constexpr int kFooterGap = 4;
constexpr int kFooterStackGap = 6;
// Serves as the height of a button's size hint and as the step from one line of buttons to the
// next in layoutFor; the two have to agree or the lines overlap.
constexpr int kButtonHeight = 32;

// A colour the scheme leaves unset is invalid, and the plain surface replaces it. Card and caret
// both ask here, so their faces match.
QColor cardFace(const ColorScheme& scheme) {
  return scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
}

QColor cardBorder(const ColorScheme& scheme) {
  return scheme.outlineVariant.isValid() ? scheme.outlineVariant : scheme.onSurface;
}

QPainterPath holePath(const QRectF& hole) {
  QPainterPath path;
  path.addRoundedRect(hole, kSpotlightRadius, kSpotlightRadius);
  return path;
}

// The dim over the window with the spotlight cut out, and the ring; with no
// hole (the review) the dim alone.
class DimLayer final : public QWidget {
 public:
  // The hole is given in the overlay's coordinates; they hold here because the overlay gives this
  // layer its whole rectangle.
  DimLayer(std::optional<QRectF> hole, QWidget* parent) : QWidget(parent), hole_(hole) {
    setObjectName(QStringLiteral("coach-mark-spotlight"));
    // Without this the layer, as large as the window, would take the presses meant for what lies
    // under the hole.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRect(QRectF(rect()));
    if (hole_) path.addPath(holePath(*hole_));
    // A point in the hole lies inside both the rectangle and the rounded shape, an even count, so
    // it stays unpainted.
    path.setFillRule(Qt::OddEvenFill);
    painter.fillPath(path, QColor::fromRgba(kCoachDimColor));
    if (!hole_) return;
    painter.setPen(QPen(QColor::fromRgba(kCoachAmber), kCoachRingWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen runs along the hole's edge, so half of the ring lies over the hole and half over the
    // dim.
    painter.drawPath(holePath(*hole_));
  }

 private:
  std::optional<QRectF> hole_;
};

// Takes every pointer event over its rectangle and does nothing with it.
class PointerBarrier final : public QWidget {
 public:
  explicit PointerBarrier(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("coach-mark-barrier")); }

 protected:
  // A plain QWidget ignores mouse and wheel events, which then go on to its parent; accepting them
  // ends them here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

// The caret in front of the card: a widget 8 larger than the card on every
// side, painting in the card's coordinates.
class CaretLayer final : public QWidget {
 public:
  // The points are the two ends of the base and then the tip, in the order coachMarkCaret returns
  // them and measured from the card's top left corner.
  CaretLayer(std::array<QPointF, 3> points, QWidget* parent) : QWidget(parent), points_(points) {
    setObjectName(QStringLiteral("coach-mark-caret"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& scheme = themeForPainting(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layer begins 8 to the left of and above the card, so this moves the origin to the card's
    // corner; a tip at y = -8 then touches the layer's top edge.
    painter.translate(kCaretDepth, kCaretDepth);
    QPainterPath triangle;
    triangle.moveTo(points_[0]);
    triangle.lineTo(points_[2]);
    triangle.lineTo(points_[1]);
    triangle.closeSubpath();
    painter.fillPath(triangle, cardFace(scheme));
    // The base line hides the card's border under the caret.
    painter.setPen(QPen(cardFace(scheme), 2));
    painter.drawLine(points_[0], points_[1]);
    // Left open between the two base points, so the border follows the slanted sides and no line
    // separates the caret from the card.
    QPainterPath sides;
    sides.moveTo(points_[0]);
    sides.lineTo(points_[2]);
    sides.lineTo(points_[1]);
    painter.setPen(QPen(cardBorder(scheme), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sides);
  }

 private:
  std::array<QPointF, 3> points_;
};

// The caption's runs, wrapped to the width; plain text, never markup.
class CaptionText final : public QWidget {
 public:
  // text_ joins the spans without their asterisks, so the accessible name and the format offsets
  // in lay() refer to the text as shown.
  CaptionText(const QString& caption, const TextStyle& style, TextScaler scaler, QWidget* parent)
      : QWidget(parent), spans_(parseCoachMarkCaptionSpans(caption)), style_(style), scaler_(scaler) {
    setObjectName(QStringLiteral("coach-mark-caption"));
    for (const CoachMarkCaptionSpan& span : spans_) text_ += span.text;
    setAccessibleName(text_);
  }

  // Runs the same layout as paintEvent, so the height measured for a width is the one painted at
  // it; rounding up keeps the last line whole.
  int heightFor(int width) const {
    QTextLayout layout;
    return qCeil(lay(layout, width));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(themeForPainting(this).scheme.onSurface);
    QTextLayout layout;
    lay(layout, width());
    layout.draw(&painter, QPointF(0, 0));
  }

 private:
  // Fills `layout` with the lines wrapped to `width` and returns their total height. The style's
  // font is scaled here, so it must not arrive scaled already.
  qreal lay(QTextLayout& layout, int width) const {
    const QFont base = scaler_.scaled(style_.font(font()));
    layout.setText(text_);
    layout.setFont(base);
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const CoachMarkCaptionSpan& span : spans_) {
      // Other weights become ranges counted in characters of text_: "Press **Next** now" gives one
      // range that starts at 6 and is 4 long.
      if (span.weight != QFont::Normal) {
        QTextCharFormat bold;
        bold.setFontWeight(span.weight);
        formats.append({at, static_cast<int>(span.text.size()), bold});
      }
      at += static_cast<int>(span.text.size());
    }
    layout.setFormats(formats);
    QTextOption option;
    // A single word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine returns an invalid line once the text is used up. The width has to be set before
    // the height is read, because it decides which characters the line holds.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(width, 1));
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    return y;
  }

  std::vector<CoachMarkCaptionSpan> spans_;
  QString text_;
  TextStyle style_;
  TextScaler scaler_;
};

// A text button or the amber filled one; runs its action inside runGuarded.
class CoachMarkButton final : public QAbstractButton {
 public:
  CoachMarkButton(const CoachMarkFooterButton& spec, const TextStyle& style, TextScaler scaler,
                  std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent), spec_(spec), style_(style), scaler_(scaler) {
    setText(spec.label);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [label = spec.label, action = std::move(action)] {
      runGuarded(QStringLiteral("coach tour ") + label, action);
    });
  }

  // The font goes in unscaled because coachMarkButtonWidth applies the scaler while measuring;
  // scaling here as well would count the factor twice. paintEvent has no such helper and scales
  // the font itself.
  QSize sizeHint() const override {
    return QSize(qCeil(coachMarkButtonWidth(spec_, style_.font(font()), scaler_)), kButtonHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor text = theme.scheme.primary;
    if (spec_.filled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kCoachAmber));
      painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
      text = QColor::fromRgba(kCoachNextTextColor);
    } else if (underMouse() || isDown()) {
      QColor hover = theme.scheme.primary;
      hover.setAlphaF(isDown() ? 0.12 : 0.08);
      painter.setPen(Qt::NoPen);
      painter.setBrush(hover);
      painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    painter.setFont(scaler_.scaled(style_.font(font())));
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, spec_.label);
  }

 private:
  CoachMarkFooterButton spec_;
  TextStyle style_;
  TextScaler scaler_;
};

// Matches the labels made by coachMarkFooterButtons, so a label changed there has to change here
// and in buttonTooltip too, or the button falls through to Done. The filled test comes first, so
// Open Settings on the last stop is also named coach-mark-next.
QString buttonName(const CoachMarkFooterButton& button) {
  if (button.filled) return QStringLiteral("coach-mark-next");
  if (button.label == QStringLiteral("Skip")) return QStringLiteral("coach-mark-skip");
  if (button.label == QStringLiteral("Back")) return QStringLiteral("coach-mark-back");
  return QStringLiteral("coach-mark-done");
}

// Skip and Done both name Esc, in keeping with the card, which gives both buttons the same
// callback.
ShortcutTooltipSpec buttonTooltip(const CoachMarkFooterButton& button) {
  if (button.filled) return {button.label, QStringLiteral("Enter"), true};
  if (button.label == QStringLiteral("Skip")) return {QStringLiteral("Skip tour"), QStringLiteral("Esc"), true};
  if (button.label == QStringLiteral("Back")) return {QStringLiteral("Previous step"), QString(), true};
  return {QStringLiteral("Done"), QStringLiteral("Esc"), true};
}

}  // namespace

// ---- geometry ----

QRectF coachMarkSpotlight(const QRectF& target, const QSizeF& window) {
  // Grows the target by the margin on every side; the block below then pulls back the sides that
  // come too near the window's edges.
  QRectF hole = target.adjusted(-kSpotlightMargin, -kSpotlightMargin, kSpotlightMargin, kSpotlightMargin);
  // In a window no larger than two insets the left limit would meet or pass the right one and turn
  // the hole inside out, so the hole is left as it is.
  if (window.width() > 2 * kSpotlightWindowInset && window.height() > 2 * kSpotlightWindowInset) {
    hole.setLeft(std::max(hole.left(), kSpotlightWindowInset));
    hole.setTop(std::max(hole.top(), kSpotlightWindowInset));
    hole.setRight(std::min(hole.right(), window.width() - kSpotlightWindowInset));
    hole.setBottom(std::min(hole.bottom(), window.height() - kSpotlightWindowInset));
  }
  return hole;
}

// Goes negative in a window narrower than two insets; placeCard raises that to 0.
qreal coachMarkCardWidth(qreal windowWidth) {
  return std::min(windowWidth - 2 * kCoachCardWindowInset, kCoachCardMaxWidth);
}

qreal coachMarkCardMaxHeight(qreal windowHeight) { return std::max(windowHeight - 2 * kCoachCardWindowInset, 0.0); }

// Tries below, above, right and left, and takes the first side where the card fits between the gap
// and the window inset. In a window 600 high, with a spotlight from 400 to 500 and a card 150
// high, a card below would end at 650 plus the gap, so above is tried next, with its top at 250
// less the gap.
CoachMarkCardPosition placeCoachMarkCard(const QSizeF& window, const QSizeF& card, const QRectF& spotlight,
                                         const QPointF& targetCenter) {
  const qreal W = window.width();
  const qreal H = window.height();
  const qreal w = card.width();
  const qreal h = card.height();
  const qreal m = kCoachCardWindowInset;
  // When the card is too large for the window the upper bound would drop under m. Raising it to m
  // keeps the bounds in order for std::clamp; the card then starts at the inset and overruns the
  // far side.
  const qreal xMax = std::max(W - w - m, m);
  const qreal yMax = std::max(H - h - m, m);
  // Centred on the spotlight, then slid along the window's edge as far as the inset demands.
  const qreal cx = std::clamp(spotlight.center().x() - w / 2, m, xMax);
  const qreal cy = std::clamp(spotlight.center().y() - h / 2, m, yMax);
  const auto at = [&](QPointF topLeft, std::optional<CoachMarkPlacement> placement) {
    // The difference is the target's centre in the card's coordinates, so the caret can still
    // point at the target after the card was slid sideways.
    return CoachMarkCardPosition{topLeft, placement, targetCenter - topLeft};
  };
  const qreal below = spotlight.bottom() + kCoachCardGap;
  if (below + h <= H - m) return at({cx, below}, CoachMarkPlacement::below);
  const qreal above = spotlight.top() - kCoachCardGap - h;
  if (above >= m) return at({cx, above}, CoachMarkPlacement::above);
  const qreal right = spotlight.right() + kCoachCardGap;
  if (right + w <= W - m) return at({right, cy}, CoachMarkPlacement::trailing);
  const qreal left = spotlight.left() - kCoachCardGap - w;
  if (left >= m) return at({left, cy}, CoachMarkPlacement::leading);
  // No side has room: the larger one wins, below on a tie, and the clamp pushes the card into the
  // window. It may now cover the spotlight, so no placement is reported and coachMarkCaret returns
  // nothing.
  const qreal y = H - spotlight.bottom() >= spotlight.top() ? below : above;
  return at({cx, std::clamp(y, m, yMax)}, std::nullopt);
}

// The tip lies 8 outside the card, on the edge that faces the target. For a card 300 wide placed
// below, an anchor at x = 5 is moved to 20, and the points are (12, 0), (28, 0) and (20, -8).
std::optional<std::array<QPointF, 3>> coachMarkCaret(const CoachMarkCardPosition& position, const QSizeF& card) {
  if (!position.placement) return std::nullopt;
  const CoachMarkPlacement placement = *position.placement;
  // Above and below, the caret slides along the card's width; at the sides it slides along the
  // height.
  const bool horizontalSide = placement == CoachMarkPlacement::below || placement == CoachMarkPlacement::above;
  const qreal length = horizontalSide ? card.width() : card.height();
  if (length < kCaretLeastSide) return std::nullopt;
  const qreal anchor = std::clamp(horizontalSide ? position.caretAnchor.x() : position.caretAnchor.y(),
                                  kCaretCornerKeep, length - kCaretCornerKeep);
  switch (placement) {
    case CoachMarkPlacement::below:
      return std::array<QPointF, 3>{
          {{anchor - kCaretHalfWidth, 0}, {anchor + kCaretHalfWidth, 0}, {anchor, -kCaretDepth}}};
    case CoachMarkPlacement::above:
      return std::array<QPointF, 3>{{{anchor - kCaretHalfWidth, card.height()},
                                     {anchor + kCaretHalfWidth, card.height()},
                                     {anchor, card.height() + kCaretDepth}}};
    case CoachMarkPlacement::trailing:
      return std::array<QPointF, 3>{
          {{0, anchor - kCaretHalfWidth}, {0, anchor + kCaretHalfWidth}, {-kCaretDepth, anchor}}};
    case CoachMarkPlacement::leading:
      return std::array<QPointF, 3>{{{card.width(), anchor - kCaretHalfWidth},
                                     {card.width(), anchor + kCaretHalfWidth},
                                     {card.width() + kCaretDepth, anchor}}};
  }
  return std::nullopt;
}

// Covers the window around the free area with four strips that do not overlap: full-width ones
// above and below, short ones left and right. In a window of 400 by 300 with the free area from
// (100, 50) to (200, 120), they measure 400 by 50, 400 by 180, 100 by 70 and 200 by 70.
std::vector<QRectF> coachMarkBarrierRects(const QRectF& spotlight, const QRectF& target, const QSizeF& window) {
  // The spotlight is cut back at the window's inset while the target is not; joining the two keeps
  // the whole target free of barriers.
  const QRectF a = spotlight.united(target);
  const QRectF bounds(QPointF(0, 0), window);
  const std::array<QRectF, 4> strips{{
      QRectF(QPointF(0, 0), QPointF(window.width(), a.top())),
      QRectF(QPointF(0, a.bottom()), QPointF(window.width(), window.height())),
      QRectF(QPointF(0, a.top()), QPointF(a.left(), a.bottom())),
      QRectF(QPointF(a.right(), a.top()), QPointF(window.width(), a.bottom())),
  }};
  std::vector<QRectF> kept;
  for (const QRectF& strip : strips) {
    // A free area that reaches past an edge gives a strip of negative size, which intersected
    // would read as the mirrored positive rectangle.
    if (strip.width() <= 0 || strip.height() <= 0) continue;
    const QRectF clipped = strip.intersected(bounds);
    if (!clipped.isEmpty()) kept.push_back(clipped);
  }
  return kept;
}

// Replaces the whole words Tap and tap with Click and click. "Tap the tap_bar" becomes "Click the
// tap_bar", since the underscore counts as part of a word, and "taps" and "TAP" stay as they are.
QString coachMarkCaption(const QString& caption) {
  // A word character as ECMAScript's \\b sees one.
  const auto isWord = [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  };
  QString out;
  // A replacement adds two characters, so 8 spare ones cover four of them without growing the
  // string.
  out.reserve(caption.size() + 8);
  const qsizetype n = caption.size();
  for (qsizetype i = 0; i < n;) {
    const bool startsWord = i == 0 || !isWord(caption[i - 1]);
    // Also true with fewer than three characters left; the length test in the next condition rules
    // those positions out.
    const bool endsWord = i + 3 >= n || !isWord(caption[i + 3]);
    if (startsWord && endsWord && i + 3 <= n) {
      const QStringView word = QStringView(caption).mid(i, 3);
      if (word == u"Tap" || word == u"tap") {
        out += word[0] == u'T' ? QStringLiteral("Click") : QStringLiteral("click");
        i += 3;
        continue;
      }
    }
    out += caption[i];
    ++i;
  }
  return out;
}

// Splits at each double asterisk, so pieces alternate between normal and semi-bold. A mark without
// a partner makes the rest of the caption semi-bold.
std::vector<CoachMarkCaptionSpan> parseCoachMarkCaptionSpans(const QString& caption) {
  std::vector<CoachMarkCaptionSpan> spans;
  const QStringList pieces = caption.split(QStringLiteral("**"));
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Skipped pieces still count in i, which keeps the weights in step: "**Click** here" splits
    // into an empty piece, "Click" at 600 and " here" at 400.
    if (pieces[i].isEmpty()) continue;
    spans.push_back({pieces[i], i % 2 == 0 ? 400 : 600});
  }
  return spans;
}

// The order is the order on screen, with the filled button at the end. A middle stop gives Skip,
// Back, Next; the last one gives Back, Done, Open Settings.
std::vector<CoachMarkFooterButton> coachMarkFooterButtons(bool isLastStop, bool canGoBack) {
  std::vector<CoachMarkFooterButton> buttons;
  if (!isLastStop) buttons.push_back({QStringLiteral("Skip"), false});
  if (canGoBack) buttons.push_back({QStringLiteral("Back"), false});
  if (isLastStop) buttons.push_back({QStringLiteral("Done"), false});
  buttons.push_back({isLastStop ? QStringLiteral("Open Settings") : QStringLiteral("Next"), true});
  return buttons;
}

// Takes the unscaled font. A label 30 wide gives 78 when filled, and 54 raised to the minimum of
// 64 when not.
qreal coachMarkButtonWidth(const CoachMarkFooterButton& button, const QFont& labelFont, TextScaler scaler) {
  const qreal label = measureTextWidth(button.label, labelFont, scaler);
  return std::max(label + (button.filled ? 48 : 24), 64.0);
}

// Expects unscaled fonts, as the scaler is applied in the measuring. A counter 40 wide with
// buttons of 64 and 78 needs 40 + 4 + 64 + 78 + 4 = 190, so 190 fits and 189 does not.
bool coachMarkFooterFitsOneLine(qreal available, const QString& counter, const QFont& counterFont,
                                const std::vector<CoachMarkFooterButton>& buttons, const QFont& labelFont,
                                TextScaler scaler) {
  qreal total = measureTextWidth(counter, counterFont, scaler) + kFooterGap;
  for (const CoachMarkFooterButton& button : buttons) total += coachMarkButtonWidth(button, labelFont, scaler);
  // The count becomes a qreal before 1 is taken off, so an empty list gives -1 instead of wrapping
  // around as an unsigned number would.
  total += kFooterGap * (static_cast<qreal>(buttons.size()) - 1);
  return total <= available;
}

// ---- CoachMarkCard ----

CoachMarkCard::CoachMarkCard(const CoachMarkOverlaySpec& spec, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("coach-mark-card"));
  // The text styles, the scale and the counter's colour are read once, here; card, caption and
  // buttons look their colours up again at each paint.
  const AppTheme& theme = themeForPainting(parent ? parent : this);
  const TextScaler scaler = textScaleOf(parent ? parent : this);
  caption_ = new CaptionText(spec.caption, theme.text.bodyLarge, scaler, this);
  const QString counterText = QStringLiteral("%1 of %2").arg(spec.stopNumber).arg(spec.stopCount);
  auto* counter = plainLabel(counterText, this);
  counter->setObjectName(QStringLiteral("coach-mark-counter"));
  TextStyle counterStyle = theme.text.labelSmall;
  counterStyle.color = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
  counter->setFont(scaler.scaled(counterStyle.font(font())));
  QPalette palette = counter->palette();
  palette.setColor(QPalette::WindowText, counterStyle.color);
  counter->setPalette(palette);
  counter_ = counter;
  counterText_ = counterText;
  // Kept unscaled, like labelFont_, because the footer's fit test scales while it measures. The
  // label widget above gets the scaled font.
  counterFont_ = counterStyle.font(font());
  labelFont_ = theme.text.labelLarge.font(font());
  scaler_ = scaler;
  // An empty onBack leaves the Back button out.
  buttonSpecs_ = coachMarkFooterButtons(spec.isLastStop, static_cast<bool>(spec.onBack));
  for (const CoachMarkFooterButton& button : buttonSpecs_) {
    std::function<void()> action;
    // The filled button runs onNext even where it reads Open Settings; Skip and Done both run
    // onSkip.
    if (button.filled) {
      action = spec.onNext;
    } else if (button.label == QStringLiteral("Back")) {
      action = spec.onBack;
    } else {
      action = spec.onSkip;
    }
    auto* widget = new CoachMarkButton(button, theme.text.labelLarge, scaler, std::move(action), this);
    widget->setObjectName(buttonName(button));
    setShortcutTooltip(widget, buttonTooltip(button));
    buttons_.push_back(widget);
  }
}

// A dry run of the layout that resizeEvent applies, so the measured height and the real one come
// from the same steps.
int CoachMarkCard::heightForWidth(int width) const { return layoutFor(width, false); }

QSize CoachMarkCard::sizeHint() const {
  const int w = static_cast<int>(kCoachCardMaxWidth);
  return QSize(w, heightForWidth(w));
}

void CoachMarkCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutFor(width(), true);
}

// With `apply` false this measures and leaves the children alone; with true it also moves them and
// records oneLine_. A caption 40 high over a single footer row of 32 gives 10 + 40 + 6 + 32 + 8 =
// 96.
int CoachMarkCard::layoutFor(int width, bool apply) const {
  // Stays at 1 or more, so a card narrower than its margins still hands the caption a usable
  // width.
  const int inner = std::max(width - kCardLeft - kCardRight, 1);
  int y = kCardTop;
  const int captionHeight = static_cast<CaptionText*>(caption_)->heightFor(inner);
  if (apply) caption_->setGeometry(kCardLeft, y, inner, captionHeight);
  y += captionHeight + kCaptionGap;
  const bool oneLine = coachMarkFooterFitsOneLine(inner, counterText_, counterFont_, buttonSpecs_, labelFont_, scaler_);
  if (apply) oneLine_ = oneLine;
  const QSize counterSize = counter_->sizeHint();
  std::vector<QSize> sizes;
  for (QWidget* button : buttons_) sizes.push_back(button->sizeHint());
  if (oneLine) {
    const int rowHeight = std::max(counterSize.height(), kButtonHeight);
    if (apply) {
      counter_->setGeometry(kCardLeft, y + (rowHeight - counterSize.height()) / 2, counterSize.width(),
                            counterSize.height());
      int total = 0;
      for (const QSize& size : sizes) total += size.width();
      total += kFooterGap * (static_cast<int>(sizes.size()) - 1);
      // The buttons end at the right margin while the counter starts at the left one, so spare
      // width collects between them.
      int x = kCardLeft + inner - total;
      for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(x, y + (rowHeight - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
        x += sizes[i].width() + kFooterGap;
      }
    }
    return y + rowHeight + kCardBottom;
  }
  if (apply) counter_->setGeometry(kCardLeft, y, counterSize.width(), counterSize.height());
  y += counterSize.height() + kFooterStackGap;
  // Lines of buttons across the width, each aligned to the end.
  size_t first = 0;
  // Fills each line with as many buttons as fit. The first is taken untested, so even one wider
  // than the card moves the loop on. With 150 available, buttons of 64, 64 and 78 make two lines:
  // 64 + 4 + 64 = 132 fits, and another 4 + 78 does not.
  while (first < buttons_.size()) {
    size_t last = first;
    int lineWidth = sizes[first].width();
    while (last + 1 < buttons_.size() && lineWidth + kFooterGap + sizes[last + 1].width() <= inner) {
      ++last;
      lineWidth += kFooterGap + sizes[last].width();
    }
    if (apply) {
      int x = kCardLeft + inner - lineWidth;
      for (size_t i = first; i <= last; ++i) {
        buttons_[i]->setGeometry(x, y, sizes[i].width(), sizes[i].height());
        x += sizes[i].width() + kFooterGap;
      }
    }
    y += kButtonHeight;
    first = last + 1;
    // The gap goes between lines and not after the last one, where the bottom margin follows.
    if (first < buttons_.size()) y += kFooterGap;
  }
  return y + kCardBottom;
}

void CoachMarkCard::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border is centred on this outline, so moving it in by half a pixel keeps its full width of
  // 1 inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(cardBorder(theme.scheme), 1));
  painter.setBrush(cardFace(theme.scheme));
  painter.drawRoundedRect(box, kCoachCardRadius, kCoachCardRadius);
}

// ---- CoachMarkOverlay ----

CoachMarkOverlay::CoachMarkOverlay(CoachMarkOverlaySpec spec, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)) {
  setObjectName(QStringLiteral("coach-mark-overlay"));
  // Has to come before build(), which sizes the dim layer from rect().
  resize(spec_.screenSize.toSize());
  build();
}

void CoachMarkOverlay::build() {
  // Outside review mode the code below dereferences targetRect, so isEmpty() must be true for a
  // stop that has none.
  if (isEmpty()) return;
  const QSizeF window = spec_.screenSize;
  // Children stack in the order they are made, so the dim comes first, then the barriers, the card
  // and at last the caret.
  if (spec_.reviewing) {
    new DimLayer(std::nullopt, this);
    auto* catcher = new PointerBarrier(this);
    catcher->setGeometry(QRect(QPoint(0, 0), window.toSize()));
  } else {
    spotlight_ = coachMarkSpotlight(*spec_.targetRect, window);
    new DimLayer(spotlight_, this);
    for (const QRectF& strip : coachMarkBarrierRects(*spotlight_, *spec_.targetRect, window)) {
      auto* barrier = new PointerBarrier(this);
      // Rounds outward to whole pixels, so no uncovered seam is left between neighbouring strips.
      barrier->setGeometry(strip.toAlignedRect());
    }
  }
  for (QWidget* layer : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (layer->objectName() == QStringLiteral("coach-mark-spotlight")) layer->setGeometry(rect());
  }
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("coach-mark-card-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  // Made as a child of the overlay because the card's constructor asks its parent for theme and
  // text scale; setWidget then moves it into the scroll area.
  card_ = new CoachMarkCard(spec_, this);
  scroll->setWidget(card_);
  // setWidget fills the card's ground; its rounded corners must show the dim.
  card_->setAutoFillBackground(false);
  // placeCard reads both card_ and cardScroll_, so both have to be set before it runs.
  cardScroll_ = scroll;
  placeCard();
}

// Measures the card for the window's width, picks its place and builds a new caret for it.
void CoachMarkOverlay::placeCard() {
  const QSizeF window = spec_.screenSize;
  const qreal width = coachMarkCardWidth(window.width());
  const int w = std::max(static_cast<int>(width), 0);
  // A card higher than the window allows is cut to that limit, and the scroll area reaches the
  // rest.
  const int h = std::min(card_->heightForWidth(w), static_cast<int>(coachMarkCardMaxHeight(window.height())));
  const QSizeF cardSize(w, h);
  // The old caret belongs to the old position. Clearing the pointer matters because the new place
  // may have no caret to replace it.
  delete caret_;
  caret_ = nullptr;
  if (spec_.reviewing) {
    position_ =
        CoachMarkCardPosition{QPointF((window.width() - w) / 2, (window.height() - h) / 2), std::nullopt, QPointF()};
  } else {
    position_ = placeCoachMarkCard(window, cardSize, *spotlight_, spec_.targetRect->center());
  }
  cardScroll_->setGeometry(QRect(position_->topLeft.toPoint(), cardSize.toSize()));
  // Review mode has no target for a caret to point at.
  if (spec_.reviewing) return;
  if (const std::optional<std::array<QPointF, 3>> caret = coachMarkCaret(*position_, cardSize)) {
    auto* layer = new CaretLayer(*caret, this);
    // The 8 on each side has to equal kCaretDepth, by which CaretLayer shifts its painter back to
    // the card's corner.
    layer->setGeometry(cardScroll_->geometry().adjusted(-8, -8, 8, 8));
    // A child added to a parent that is already visible stays hidden until it is shown.
    layer->show();
    caret_ = layer;
  }
}

void CoachMarkOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Stretches the dim alone. The hole, the barriers and the card keep the places worked out from
  // spec_.screenSize.
  for (QWidget* layer : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (layer->objectName() == QStringLiteral("coach-mark-spotlight")) layer->setGeometry(rect());
  }
}

// The part of the window where the overlay takes the pointer: nothing when empty, everything in
// review, and otherwise all but the target, the inside of the spotlight and whatever of these the
// card leaves free.
QRegion CoachMarkOverlay::pointerRegion() const {
  if (isEmpty()) return QRegion();
  const QRect all(QPoint(0, 0), spec_.screenSize.toSize());
  if (spec_.reviewing) return QRegion(all);
  // The spotlight less its ring's band, and the whole target, pass the
  // pointer to the views below; the card takes it wherever it stands.
  const QRectF inner = spotlight_->adjusted(1, 1, -1, -1);
  // The rounded outline becomes a polygon with whole-number corners, as QRegion holds whole
  // pixels.
  QRegion pass(holePath(inner).toFillPolygon().toPolygon());
  pass += spec_.targetRect->toAlignedRect().intersected(all);
  // Has to follow the line that adds the target, so that a card lying over the target still gets
  // its own clicks.
  if (cardScroll_) pass -= QRegion(cardScroll_->geometry());
  return QRegion(all) - pass;
}

}  // namespace qv
