/*
 * Shows key caps as widgets: a label that mixes caps with words and wraps, and a lone cap. The
 * label splits its text once, when constructed; size queries and painting then measure the parts
 * afresh and share one layout routine, so the painted rows match the height reported for that
 * width. Both widgets follow the key-hints switch through a flag that their size and paint methods
 * check first.
 */
#include "ui/keyboard/key_caps.h"

#include "keyboard/keyboard_hints.h"
#include "ui/keyboard/key_cap_style.h"
#include "ui/keyboard/key_caps_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kRunSpacing = 3;

qreal capGap(bool large) { return large ? 4 : 3; }
qreal itemSpacing(bool large) { return large ? 4 : 3; }

// Rounds up, because a hint of 66 for a run 66.2 wide would make the label wrap or shrink at its
// own preferred width.
QSize ceilSize(const QSizeF& s) {
  return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

QSizeF capsRowSize(const QStringList& caps, const KeyCapStyle& style, qreal gap) {
  QSizeF size(0, 0);
  for (const QString& cap : caps) {
    const QSizeF c = keyCapSize(cap, style);
    // The gap is added only once there is some width, so three small caps of 20 take 20 + 3 + 20 +
    // 3 + 20 = 66. The painting loop must step by the same gap.
    size.setWidth(size.width() + (size.width() > 0 ? gap : 0) + c.width());
    size.setHeight(std::max(size.height(), c.height()));
  }
  return size;
}

QSizeF textSize(const QString& text, const KeyCapsTextStyle& style) {
  const QFontMetricsF metrics(style.font());
  return {metrics.horizontalAdvance(text), metrics.height()};
}

// Rebuilds the view whenever key hints are switched.
void followHints(QWidget* view, bool& hintsOff) {
  // The callback holds a reference to the view's own flag, so it must not run after the view is
  // gone. Switching changes the size hint as well as the picture, hence updateGeometry(): update()
  // alone would leave the old space reserved.
  new KeyboardHintsBuilder(view, [view, &hintsOff](bool off) {
    hintsOff = off;
    view->updateGeometry();
    view->update();
  });
}

}  // namespace

KeyCapsLabel::KeyCapsLabel(const QString& keys, bool large, QWidget* parent)
    : QWidget(parent), keys_(keys), large_(large), parts_(splitKeyCaps(keys)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  followHints(this, hintsOff_);
}

KeyCapsLayout KeyCapsLabel::layoutFor(const KeyCapScheme& scheme, qreal maxWidth) const {
  const KeyCapStyle capStyle = keyCapStyle(scheme, large_);
  const KeyCapsTextStyle textStyle = keyCapsTextStyle(scheme, large_);
  std::vector<QSizeF> sizes;
  sizes.reserve(parts_.size());
  for (const auto& part : parts_) {
    sizes.push_back(part.kind == KeyCapsPart::Kind::caps ? capsRowSize(part.caps, capStyle, capGap(large_))
                                                         : textSize(part.text, textStyle));
  }
  return flowKeyCaps(sizes, itemSpacing(large_), kRunSpacing, maxWidth);
}

QSize KeyCapsLabel::sizeHint() const {
  if (hintsOff_) return {0, 0};
  return ceilSize(layoutFor(keyCapSchemeOf(*this), -1).size);
}

QSize KeyCapsLabel::minimumSizeHint() const {
  if (hintsOff_) return {0, 0};
  // Without a layout of its own the base class reports no minimum, which lets a parent make the
  // label narrower than its hint so that it wraps.
  return QWidget::minimumSizeHint();
}

int KeyCapsLabel::heightForWidth(int width) const {
  if (hintsOff_) return 0;
  return ceilSize(layoutFor(keyCapSchemeOf(*this), width).size).height();
}

void KeyCapsLabel::paintEvent(QPaintEvent*) {
  if (hintsOff_ || parts_.empty()) return;
  const KeyCapScheme scheme = keyCapSchemeOf(*this);
  const KeyCapStyle capStyle = keyCapStyle(scheme, large_);
  const KeyCapsTextStyle textStyle = keyCapsTextStyle(scheme, large_);
  // Holds one item per part in the same order, which the shared index below relies on.
  const KeyCapsLayout layout = layoutFor(scheme, width());

  QPainter painter(this);
  for (size_t i = 0; i < parts_.size(); ++i) {
    const auto& part = parts_[i];
    const auto& placed = layout.items[i];
    if (part.kind != KeyCapsPart::Kind::caps) {
      painter.setPen(textStyle.color);
      painter.setFont(textStyle.font());
      painter.drawText(placed.rect, Qt::AlignCenter, part.text);
      continue;
    }
    painter.save();
    painter.translate(placed.rect.topLeft());
    // Position and shrink sit in the painter, so the caps below are placed from 0 at their natural
    // size. save() and restore() keep this from reaching the next part.
    painter.scale(placed.scale, placed.scale);
    qreal left = 0;
    for (const QString& cap : part.caps) {
      paintKeyCap(painter, QPointF(left, 0), cap, capStyle);
      left += keyCapSize(cap, capStyle).width() + capGap(large_);
    }
    painter.restore();
  }
}

// A lone cap neither wraps nor scales when painted, so the fixed policy holds it at its natural
// size.
KeyCap::KeyCap(const QString& label, bool large, QWidget* parent) : QWidget(parent), label_(label), large_(large) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followHints(this, hintsOff_);
}

QSize KeyCap::sizeHint() const {
  if (hintsOff_) return {0, 0};
  return ceilSize(keyCapSize(label_, keyCapStyle(keyCapSchemeOf(*this), large_)));
}

void KeyCap::paintEvent(QPaintEvent*) {
  if (hintsOff_) return;
  QPainter painter(this);
  paintKeyCap(painter, QPointF(0, 0), label_, keyCapStyle(keyCapSchemeOf(*this), large_));
}

}  // namespace qv
