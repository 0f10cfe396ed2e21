/*
 * Draws a titled card with a body and, when collapsible, a header that toggles by mouse or
 * keyboard. An event filter on the header turns clicks and keys into a call of onToggle; the owner
 * answers through setCollapsed, which renews tooltip and icon, and setBody, which swaps the
 * content. Two animations drive the progress values that paintEvent reads for the focus outline
 * and the highlight border.
 */
#include "ui/widgets/section_card.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/section_label.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qv {
namespace {

constexpr int kExpandIconSize = 26;
constexpr int kOutlineMs = 120;
constexpr int kHighlightMs = 200;

// A repainting animation of `progress` over `duration`.
QVariantAnimation* progressAnimation(QWidget* owner, qreal& progress, int duration) {
  auto* animation = new QVariantAnimation(owner);
  animation->setDuration(duration);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner, &progress](const QVariant& v) {
    progress = v.toReal();
    owner->update();
  });
  return animation;
}

// Callers pass the progress reached so far as `from`, so a change of direction halfway goes on
// from there: hiding an outline at 0.4 runs from 0.4 to 0 without a jump.
void animateTo(QVariantAnimation* animation, qreal from, qreal to) {
  animation->stop();
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->start();
}

bool isToggleKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
}

// A focus that comes from a click, a window activation or a plain setFocus() shows no outline.
bool isKeyboardReason(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

SectionCard::SectionCard(SectionCardOptions options, QWidget* body, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      column_(new QVBoxLayout(this)),
      header_(new QWidget(this)),
      body_(body),
      outlineAnimation_(progressAnimation(this, outlineProgress_, kOutlineMs)),
      highlightProgress_(options_.highlighted ? 1.0 : 0.0),
      highlightAnimation_(progressAnimation(this, highlightProgress_, kHighlightMs)) {
  column_->setContentsMargins(kSectionCardPadding, kSectionCardPadding, kSectionCardPadding, kSectionCardPadding);
  column_->setSpacing(0);
  header_->setObjectName(QStringLiteral("SectionCard header"));
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(new SectionLabel(options_.title, header_), 0, Qt::AlignVCenter);
  if (options_.headerView) {
    row->addSpacing(4);
    options_.headerView->setParent(header_);
    // In a collapsible header the view keeps its own width and the stretch after it pushes the
    // icon to the right end; otherwise the view takes all the remaining width.
    if (isCollapsible()) options_.headerView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(options_.headerView, isCollapsible() ? 0 : 1);
  }
  if (isCollapsible()) {
    row->addStretch();
    expandIcon_ = new QLabel(header_);
    expandIcon_->setFixedSize(kExpandIconSize, kExpandIconSize);
    row->addWidget(expandIcon_);
    header_->setFocusPolicy(Qt::StrongFocus);
    header_->setCursor(Qt::PointingHandCursor);
    header_->installEventFilter(this);
    // Starts empty; refreshHeader finds it again through ShortcutTooltip::of and fills it.
    new ShortcutTooltip(header_, {});
  }
  column_->addWidget(header_);
  column_->addSpacing(8);
  if (body_) column_->addWidget(body_);
  refreshHeader();
}

// Changes the stored state and the header alone; the body is left as it is.
void SectionCard::setCollapsed(bool collapsed) {
  options_.collapsed = collapsed;
  refreshHeader();
}

// Takes the old body out of the column at once but deletes it later, so the swap may be started
// from one of the body's own handlers. `body` must therefore not be the current one; null leaves
// the card with its header.
void SectionCard::setBody(QWidget* body) {
  if (body_) {
    column_->removeWidget(body_);
    body_->deleteLater();
  }
  body_ = body;
  if (body_) column_->addWidget(body_);
}

// A collapsed card titled "Tempo" without a toggle label gives "Expand Tempo".
QString SectionCard::headerTooltip() const {
  if (!isCollapsible()) return {};
  return (isCollapsed() ? QStringLiteral("Expand ") : QStringLiteral("Collapse ")) +
         options_.toggleLabel.value_or(options_.title);
}

void SectionCard::refreshHeader() {
  if (!isCollapsible()) return;
  if (ShortcutTooltip* tooltip = ShortcutTooltip::of(header_)) {
    ShortcutTooltipData data;
    data.message = headerTooltip();
    data.shortcut = kSectionCardToggleKeys;
    tooltip->setData(data);
  }
  // With no theme above, the icon is left as it was; the header's Show event calls this again, by
  // which time the card may have been put under one.
  if (const AppTheme* theme = findThemeOf(this)) {
    expandIcon_->setPixmap(viewIconPixmap(isCollapsed() ? ViewIcon::expandMore : ViewIcon::expandLess, kExpandIconSize,
                                          theme->scheme.onSurfaceVariant, devicePixelRatioF()));
  }
}

// Changes nothing in the card: onToggle gets the wanted state, and the owner has to call
// setCollapsed for it to take effect.
void SectionCard::toggle() { options_.onToggle(!isCollapsed()); }

// Just 2 below against 4 on the other sides. With the 2 pixel pen outside it the outline ends 4
// below the header, within the 8 pixels before the body.
QRectF SectionCard::keyboardOutlineRect() const { return QRectF(header_->geometry()).adjusted(-4, -4, 4, 2); }

void SectionCard::setOutlineShown(bool shown) {
  if (shown == outlineShown_) return;
  outlineShown_ = shown;
  animateTo(outlineAnimation_, outlineProgress_, shown ? 1.0 : 0.0);
}

void SectionCard::setHighlighted(bool highlighted) {
  if (highlighted == options_.highlighted) return;
  options_.highlighted = highlighted;
  animateTo(highlightAnimation_, highlightProgress_, highlighted ? 1.0 : 0.0);
}

void SectionCard::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Tests the progress and not the flag, so that the border still fades out after the highlight
  // was switched off.
  if (highlightProgress_ > 0) {
    // The pen centres on its path; without the inset the outer half of the border would fall
    // outside the widget and be clipped.
    const qreal half = kSectionCardHighlightBorder / 2;
    shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kSectionCardRadius, kSectionCardRadius);
    painter.fillPath(shape, theme.scheme.surfaceContainerLow);
    QColor border = theme.scheme.primary;
    // Scales the colour's own alpha, so a progress of 0.5 draws the border at half its full
    // strength.
    border.setAlphaF(border.alphaF() * highlightProgress_);
    painter.setPen(QPen(border, kSectionCardHighlightBorder));
    painter.drawPath(shape);
  } else {
    shape.addRoundedRect(QRectF(rect()), kSectionCardRadius, kSectionCardRadius);
    painter.fillPath(shape, theme.scheme.surfaceContainerLow);
  }
  if (outlineProgress_ > 0) {
    QColor outline = theme.scheme.primary;
    outline.setAlphaF(outlineProgress_);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path: 1 out, so the 2 pixels lie outside the box.
    painter.drawRoundedRect(keyboardOutlineRect().adjusted(-1, -1, 1, 1), 4, 4);
  }
}

void SectionCard::mouseReleaseEvent(QMouseEvent* event) {
  if (options_.highlighted && options_.onTap && rect().contains(event->position().toPoint())) options_.onTap();
  QWidget::mouseReleaseEvent(event);
}

bool SectionCard::eventFilter(QObject* watched, QEvent* event) {
  // Installed on the header of a collapsible card alone, so the cases below do not arise for other
  // cards.
  if (watched != header_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (isToggleKey(static_cast<QKeyEvent*>(event))) {
        toggle();
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // The header keeps receiving the mouse after a press, so a release can lie outside it;
      // dragging off the header before letting go cancels the toggle.
      if (header_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) toggle();
      // Handled here in either case: the release does not go on to the header widget.
      return true;
    // Clicking the header focuses it too, but with a mouse reason, which hides the outline instead
    // of showing it.
    case QEvent::FocusIn: setOutlineShown(isKeyboardReason(static_cast<QFocusEvent*>(event)->reason())); break;
    case QEvent::FocusOut: setOutlineShown(false); break;
    case QEvent::Show: refreshHeader(); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv
