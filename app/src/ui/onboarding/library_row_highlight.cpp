/*
 * Paints a list row's state as two colours, an ink fill behind the content and a frame in front of
 * it, and fades between them. The highlighted flag and the list's focus decide the target colours.
 * Each change goes through follow, which sends both colours to their targets, by animation or at
 * once. The animations write border_ and ink_, and the paint code only reads them.
 */
#include "ui/onboarding/library_row_highlight.h"

#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {
namespace {

constexpr qreal kFrameWidth = 2;
constexpr qreal kInkOpacity = 0.12;

// The border drawn in front of the row's content.
class FrameLayer final : public QWidget {
 public:
  FrameLayer(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("library-row-frame"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A frame faded out completely needs no painter.
    if (color_.alpha() == 0) return;
    QPainter painter(this);
    painter.setPen(QPen(color_, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its outline, so half of its width would fall outside the widget. With an
    // inset of 1, the stroke of 2 covers exactly the outermost two pixels.
    const qreal inset = kFrameWidth / 2;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
  }

 private:
  // Refers to the owner's border_ instead of copying it, so an animation step only has to call
  // update().
  const QColor& color_;
};

// Keeps red, green and blue and clears only the alpha. The frame then fades in its own hue, where
// Qt::transparent would pull it towards black.
QColor transparentOf(QColor color) {
  color.setAlpha(0);
  return color;
}

}  // namespace

LibraryRowHighlight::LibraryRowHighlight(bool highlighted, QWidget* child, QWidget* parent)
    : QWidget(parent),
      highlighted_(highlighted),
      child_(child),
      borderAnimation_(new QVariantAnimation(this)),
      inkAnimation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("library-row-highlight"));
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->setSpacing(0);
  if (child_) fill->addWidget(child_);
  // Created after the child and kept out of the layout, so it can lie over the content;
  // resizeEvent gives it its size.
  frame_ = new FrameLayer(border_, this);
  borderAnimation_->setDuration(static_cast<int>(kLibraryRowFrameDuration.count()));
  inkAnimation_->setDuration(static_cast<int>(kLibraryRowInkDuration.count()));
  connect(borderAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    border_ = value.value<QColor>();
    frame_->update();
  });
  connect(inkAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    ink_ = value.value<QColor>();
    update();
  });
  new ListFocusBuilder(this, [this](bool focused) {
    const bool changed = focused != listFocused_;
    listFocused_ = focused;
    // An unchanged report is skipped, so it does not restart fades that are running.
    if (changed) follow(true);
  });
  follow(false);
}

void LibraryRowHighlight::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  follow(true);
}

QColor LibraryRowHighlight::targetBorderColor() const {
  const QColor primary = findThemeOf(this) ? findThemeOf(this)->scheme.primary : QColor(Qt::black);
  // The frame needs both highlight and list focus, the ink below only the highlight. A list that
  // loses focus thus keeps its tinted row but drops the frame.
  return highlighted_ && listFocused_ ? primary : transparentOf(primary);
}

QColor LibraryRowHighlight::targetInkColor() const {
  const AppTheme* theme = findThemeOf(this);
  const QColor primary = theme ? theme->scheme.primary : QColor(Qt::black);
  if (highlighted_) {
    QColor ink = primary;
    ink.setAlphaF(kInkOpacity);
    return ink;
  }
  return theme ? theme->scheme.surface : QColor(Qt::white);
}

void LibraryRowHighlight::follow(bool animate) {
  animateTo(borderAnimation_, border_, targetBorderColor(), animate);
  animateTo(inkAnimation_, ink_, targetInkColor(), animate);
}

// `value` is border_ or ink_ itself, changed in place. The running animation is stopped first, or
// its next step would overwrite a colour set directly.
void LibraryRowHighlight::animateTo(QVariantAnimation* animation, QColor& value, const QColor& target, bool animate) {
  animation->stop();
  // A colour that has never been set is invalid and gives no starting point for a fade, so it
  // takes the target directly.
  if (!animate || !value.isValid()) {
    value = target;
    update();
    if (frame_) frame_->update();
    return;
  }
  // Starts from the colour shown now, so a fade reversed halfway turns back without a jump.
  animation->setStartValue(value);
  animation->setEndValue(target);
  animation->start();
}

bool LibraryRowHighlight::event(QEvent* event) {
  // A new place may mean a new theme: take its colours at once.
  if (event->type() == QEvent::ParentChange || event->type() == ScopeChangeEvent::type()) follow(false);
  return QWidget::event(event);
}

void LibraryRowHighlight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), ink_);
}

void LibraryRowHighlight::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  frame_->setGeometry(rect());
  // Puts the frame above the child again, which would otherwise cover it if it had been raised
  // since.
  frame_->raise();
}

}  // namespace qv
