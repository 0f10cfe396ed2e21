/*
 * Shows the tag colours as a grid of swatches in a pop-up and reports one answer to the caller.
 * openTagPalettePopup opens a barrier with openTagPopup, puts a TagPalettePopup on it and places
 * it by the anchor. A swatch or Esc answers through the palette's callback, which then closes the
 * barrier; a press on the barrier closes it and answers with no value. The focus sits on a swatch,
 * and the keys a swatch does not use pass up to the palette, which moves the focus.
 */
#include "ui/tags/tag_palette_popup.h"

#include "keyboard/action.h"
#include "ui/control_paint.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/tooltip.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// The grid has to fill kTagPaletteSize exactly: 9 × 28 + 2 × 4 = 260 wide and 2 × 28 + 2 × 4 = 64
// high.
constexpr int kSwatchesPerRow = 9;
constexpr int kSwatchCount = 18;
constexpr int kSwatchSide = 28;
constexpr qreal kSwatchDot = 12;
constexpr qreal kSwatchRing = 22;
constexpr qreal kSwatchRingWidth = 2;
constexpr int kPalettePad = 4;
constexpr qreal kPaletteEdge = 8;
constexpr qreal kPaletteGap = 4;
constexpr qreal kPaletteRadius = 8;

const char16_t* const kTagColorNames[kSwatchCount] = {u"Red",    u"Orange", u"Yellow", u"Green",   u"Teal",  u"Blue",
                                                      u"Purple", u"Pink",   u"Grey",   u"Crimson", u"Brown", u"Lime",
                                                      u"Olive",  u"Cyan",   u"Indigo", u"Magenta", u"Rose",  u"Ink"};

// One swatch: its dot, and the ring on the current colour.
class TagSwatch : public QWidget {
 public:
  TagSwatch(int index, bool current, std::function<void()> activate, QWidget* parent)
      : QWidget(parent), index_(index), current_(current), activate_(std::move(activate)) {
    setObjectName(u"tag-swatch-"_s + QString::number(index));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tagColorName(index));
    // The current swatch is the selected one, for assistive technology too.
    setProperty("selected", current);
    setFixedSize(kSwatchSide, kSwatchSide);
    new HoverTooltip(this, {{tagColorName(index), {}}});
  }
  int index() const { return index_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = themeForPainting(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (hasFocus()) painter.fillRect(rect(), withAlpha(theme.scheme.onSurface, 0.12));
    painter.setPen(Qt::NoPen);
    painter.setBrush(TagPalette::of(theme).color(index_));
    painter.drawEllipse(centre, kSwatchDot / 2, kSwatchDot / 2);
    if (current_) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(theme.scheme.onSurface, kSwatchRingWidth));
      // The pen is centred on the outline, so a radius of 10 with a 2 wide stroke covers 9 to 11
      // and the ring measures 22 across.
      const qreal r = (kSwatchRing - kSwatchRingWidth) / 2;
      painter.drawEllipse(centre, r, r);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The widget that took the press also gets the release, wherever the pointer is by then;
    // letting go outside the swatch chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      activate_();
      return;
    }
    // Ignoring the key passes it to the parent palette, whose keyPressEvent handles the arrows and
    // Esc.
    event->ignore();
  }
  void focusInEvent(QFocusEvent* event) override {
    // The focus is drawn by paintEvent as a tinted square, so gaining or losing it needs a
    // repaint.
    update();
    QWidget::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }

 private:
  int index_;
  bool current_;
  std::function<void()> activate_;
};

}  // namespace

QString tagColorName(int index) {
  if (index < 1 || index > kSwatchCount) return {};
  return QString::fromUtf16(kTagColorNames[index - 1]);
}

// On a screen 1000 × 600, an anchor whose left is 900 gives min(896, 732) = 732. With its top at
// 530 and bottom at 550 the palette would end at 554 + 64 = 618, past 592, so it goes above, at
// 530 - 64 - 4 = 462.
QPointF tagPalettePlacement(const QRectF& anchor, const QSizeF& screen) {
  const qreal w = kTagPaletteSize.width();
  const qreal h = kTagPaletteSize.height();
  // The upper bound first, so that 8 wins on a screen too narrow for both.
  const qreal left = std::max(kPaletteEdge, std::min(anchor.left() - kPaletteGap, screen.width() - w - kPaletteEdge));
  qreal top = anchor.bottom() + kPaletteGap;
  if (top + h > screen.height() - kPaletteEdge) top = std::max(kPaletteEdge, anchor.top() - h - kPaletteGap);
  return {left, top};
}

// A `current` outside 1 … 18 is allowed: no swatch gets the ring, and initialSwatch falls back to
// the first.
TagPalettePopup::TagPalettePopup(int current, std::function<void(std::optional<int>)> choose, QWidget* parent)
    : QWidget(parent), current_(current), choose_(std::move(choose)) {
  setObjectName(u"tag-palette"_s);
  setFixedSize(kTagPaletteSize.toSize());
  for (int i = 1; i <= kSwatchCount; ++i) {
    auto* swatch = new TagSwatch(
        i, i == current,
        [this, i] {
          if (choose_) runGuarded(u"tag palette"_s, [this, i] { choose_(i); });
        },
        this);
    // Indexes start at 1, cells at 0: swatch 10 is row 1, column 0, at (4, 32).
    const int row = (i - 1) / kSwatchesPerRow;
    const int column = (i - 1) % kSwatchesPerRow;
    swatch->move(kPalettePad + column * kSwatchSide, kPalettePad + row * kSwatchSide);
    swatches_.push_back(swatch);
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
}

// Returns null outside the grid; keyPressEvent relies on this to stop Up and Down at the edges.
QWidget* TagPalettePopup::swatch(int index) const {
  if (index < 1 || index > kSwatchCount) return nullptr;
  return swatches_[static_cast<size_t>(index - 1)];
}

int TagPalettePopup::initialSwatch() const { return current_ >= 1 && current_ <= kSwatchCount ? current_ : 1; }

int TagPalettePopup::focusedSwatch() const {
  for (QWidget* s : swatches_) {
    // The cast holds because the constructor puts nothing but TagSwatch objects into swatches_.
    if (s->hasFocus()) return static_cast<TagSwatch*>(s)->index();
  }
  return 0;
}

void TagPalettePopup::keyPressEvent(QKeyEvent* event) {
  event->accept();  // nothing reaches the dialog behind
  const int at = focusedSwatch();
  // 0 is no swatch, so a key that leaves `next` there moves nothing.
  int next = 0;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (choose_) runGuarded(u"tag palette"_s, [this] { choose_(std::nullopt); });
      return;
    // Left from 1 wraps to 18, and so does Left when no swatch has the focus (at is 0); Right then
    // starts at 1.
    case Qt::Key_Left: next = at <= 1 ? kSwatchCount : at - 1; break;
    case Qt::Key_Right: next = at >= kSwatchCount || at == 0 ? 1 : at + 1; break;
    // Up from 5 gives -4 and Down from 14 gives 23; neither is a swatch, so the focus stays where
    // it is.
    case Qt::Key_Up: next = at - kSwatchesPerRow; break;
    case Qt::Key_Down: next = at == 0 ? 0 : at + kSwatchesPerRow; break;
    default: return;
  }
  if (QWidget* target = swatch(next)) target->setFocus(Qt::OtherFocusReason);
}

bool TagPalettePopup::event(QEvent* event) {
  // Qt asks with this event before it runs a shortcut; accepting it makes the key arrive as an
  // ordinary key press instead.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut fires past the palette
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A Tab or Backtab arriving here is replayed as Right or Left before QWidget::event could use
    // it to walk the window's tab order.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      QKeyEvent step(QEvent::KeyPress, key->key() == Qt::Key_Tab ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
      keyPressEvent(&step);
      return true;
    }
  }
  return QWidget::event(event);
}

void TagPalettePopup::paintEvent(QPaintEvent*) {
  const ColorScheme& s = themeForPainting(this).scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kPaletteRadius, kPaletteRadius);
  painter.fillPath(shape, orElse(s.surfaceContainerHigh, s.surface));
}

bool openTagPalettePopup(QWidget* anchor, int current, std::function<void(std::optional<int>)> done) {
  // The placement needs a real rectangle, so a hidden or empty anchor is refused before anything
  // is created.
  if (!anchor || !anchor->isVisible() || anchor->width() <= 0 || anchor->height() <= 0) return false;
  QWidget* window = anchor->window();
  const QRectF anchorRect(anchor->mapTo(window, QPointF(0, 0)), QSizeF(anchor->size()));
  const QRectF onScreen(QPointF(0, 0), QSizeF(window->size()));
  if (!onScreen.intersects(anchorRect)) return false;
  // The flag is shared because `answer` is copied into two callbacks, and each copy has to see
  // that the other has already answered.
  auto answered = std::make_shared<bool>(false);
  auto answer = [answered, done](std::optional<int> value) {
    if (*answered) return;
    *answered = true;
    if (done) done(value);
  };
  TagPopup popup = openTagPopup(anchor, [answer] { answer(std::nullopt); });
  auto* palette = new TagPalettePopup(
      current,
      [answer, close = popup.close](std::optional<int> value) {
        // The answer must come before the close: closing runs the pop-up's onClosed, which answers
        // with no value. In this order that second answer is dropped; the other way round the
        // chosen colour would be lost.
        answer(value);
        close();
      },
      popup.barrier);
  // `place` runs again from the timer, when the anchor may already be destroyed, so it holds
  // guarded pointers.
  const QPointer<QWidget> anchorRef = anchor;
  const QPointer<TagPalettePopup> paletteRef = palette;
  const auto place = [anchorRef, paletteRef] {
    if (!anchorRef || !paletteRef) return;
    QWidget* w = anchorRef->window();
    const QRectF at(anchorRef->mapTo(w, QPointF(0, 0)), QSizeF(anchorRef->size()));
    paletteRef->move(tagPalettePlacement(at, QSizeF(w->size())).toPoint());
  };
  // Placed before it is shown, so that it does not first appear in the barrier's corner.
  place();
  palette->show();
  // A layout still pending when it opened (the dialog settling) moves the
  // anchor; the palette follows once.
  QTimer::singleShot(0, palette, place);
  const QPointer<QWidget> first = palette->swatch(palette->initialSwatch());
  first->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace qv
