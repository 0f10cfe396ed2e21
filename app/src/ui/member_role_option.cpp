/*
 * Builds one role's tile on top of QRadioButton, keeping the button's checked, focus and click
 * behaviour but replacing its drawing, size and hit area. The constructor lays out the mark and
 * the two texts, and the theme watch then sets the minimum height and calls refresh for the
 * colours. setSelected goes through the same refresh, because in a read-only tile the selection
 * also decides whether it is enabled. The fill, border, focus outline and radio circle are painted
 * by hand under the child widgets.
 */
#include "ui/member_role_option.h"

#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kRadioArea = 36;
constexpr int kTileInset = 12;
constexpr qreal kSelectedFill = 0.12;
constexpr qreal kDisabledOpacity = 0.38;

// A vertical density of -2 gives 64 - 8 = 56.
int minimumHeightOf(const AppTheme& theme) { return kMemberRoleOptionBaseHeight + qRound(theme.density.vertical * 4); }

}  // namespace

MemberRoleOption::MemberRoleOption(MemberRoleOptionInputs inputs, QWidget* parent)
    : QRadioButton(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("member-role-option-") + inputs_.value);
  setAccessibleName(inputs_.label);
  setAccessibleDescription(inputs_.description);
  setChecked(inputs_.selected);
  auto* row = new QHBoxLayout(this);
  // Editable tiles start their content at 36 + 4 = 40, clear of the radio circle that paintEvent
  // draws around x = 22 and whose stroke ends at 31. Read-only tiles have no circle and use the
  // plain inset.
  row->setContentsMargins(inputs_.readOnly ? kTileInset : kRadioArea + 4, 6, kTileInset, 6);
  row->setSpacing(8);
  auto* mark = new MemberRoleMark(inputs_.kind, 20);
  // The mark and both labels let the mouse through, so that a click on them reaches the radio
  // button beneath.
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(mark, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  label_ = plainLabel(inputs_.label);
  description_ = plainLabel(inputs_.description);
  description_->setWordWrap(true);
  for (QLabel* text : {label_, description_}) {
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(text);
  }
  row->addLayout(texts, 1);
  if (inputs_.readOnly) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The texts take their look once the option stands under its theme.
  setEnabled(isActive());
  watchTheme(this, [this](const AppTheme& theme) {
    setMinimumHeight(minimumHeightOf(theme));
    refresh();
  });
}

bool MemberRoleOption::isActive() const { return inputs_.readOnly ? inputs_.selected : inputs_.enabled; }

void MemberRoleOption::setSelected(bool selected) {
  // Stored beside the checked state because isActive reads it for a read-only tile; it must be set
  // before refresh.
  inputs_.selected = selected;
  setChecked(selected);
  refresh();
}

void MemberRoleOption::refresh() {
  setEnabled(isActive());
  const AppTheme& theme = themeForPainting(this);
  QColor disabled = theme.scheme.onSurface;
  disabled.setAlphaF(kDisabledOpacity);
  applyTextStyle(label_, theme.text.bodyMedium.withColor(theme.scheme.onSurfaceVariant));
  applyTextStyle(description_, TextStyle{.size = 12, .color = isActive() ? theme.scheme.onSurfaceVariant : disabled});
  setAccessibleDescription(inputs_.description);
  update();
}

void MemberRoleOption::changeEvent(QEvent* event) {
  QRadioButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

QSize MemberRoleOption::sizeHint() const {
  // The texts live in the layout, not in the button's own text, so the size comes from the layout
  // and is raised to the density's minimum height.
  const QSize content = layout() ? layout()->sizeHint() : QSize();
  return {content.width(), std::max(content.height(), minimumHeight())};
}

QSize MemberRoleOption::minimumSizeHint() const {
  const QSize content = layout() ? layout()->minimumSize() : QSize();
  return {content.width(), std::max(content.height(), minimumHeight())};
}

// The whole tile is clickable, not just the area the style gives a radio button.
bool MemberRoleOption::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void MemberRoleOption::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so that the 1-wide border fills whole pixels instead of being blurred across
  // two.
  const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isChecked()) {
    QColor fill = theme.scheme.primary;
    fill.setAlphaF(kSelectedFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 8, 8);
    painter.setPen(QPen(theme.scheme.primary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile, 8, 8);
  }
  if (hasFocus()) {
    painter.setPen(QPen(theme.scheme.primary, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
  }
  if (inputs_.readOnly) return;
  // The radio circle, leading.
  QColor ring = isChecked() ? theme.scheme.primary : theme.scheme.onSurfaceVariant;
  // Disabled wins over checked, and the inner dot below takes the same colour.
  if (!isEnabled()) {
    ring = theme.scheme.onSurface;
    ring.setAlphaF(kDisabledOpacity);
  }
  const QPointF centre(kRadioArea / 2.0 + 4, height() / 2.0);
  painter.setPen(QPen(ring, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, 8, 8);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    painter.drawEllipse(centre, 4, 4);
  }
}

}  // namespace qv
