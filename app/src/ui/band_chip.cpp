#include "ui/band_chip.h"

#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr int kBandChipHeight = 36;
constexpr int kBandChipDisc = 28;
constexpr int kBandChipPadding = 4;

QFont bandPillFont(QWidget* context) {
  TextStyle style;
  style.size = 13;
  style.weight = 600;
  return textScaleOf(context).scaled(style.font(context ? context->font() : QFont()));
}

}  // namespace

qreal band_hub_pill::labelWidth(QWidget* context, const QString& label) {
  return measureTextWidth(label, bandPillFont(context));
}

BandChip::BandChip(BandChipData data, bool compact, bool showName, qreal nameWidthLimit,
                   std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent),
      data_(std::move(data)),
      compact_(compact),
      showName_(showName),
      nameWidth_(nameWidthLimit) {
  setObjectName(QStringLiteral("library-band"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setShortcutTooltip(
      this, {.message = QStringLiteral("Band Hub - ") + data_.bandName, .shortcut = primaryCombo(QStringLiteral("B"))});
  connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
}

void BandChip::setName(bool showName, qreal nameWidthLimit) {
  showName_ = showName;
  nameWidth_ = nameWidthLimit;
  updateGeometry();
  update();
}

QString BandChip::shownName() const {
  if (!showName_) return {};
  return QFontMetricsF(bandPillFont(const_cast<BandChip*>(this)))
      .elidedText(data_.bandName, Qt::ElideRight, std::max<qreal>(0, nameWidth_));
}

QSize BandChip::sizeHint() const {
  const qreal name =
      showName_ ? std::min(nameWidth_, band_hub_pill::labelWidth(const_cast<BandChip*>(this), data_.bandName)) + 8 : 0;
  return {static_cast<int>(std::ceil(kBandChipDisc + 2 * kBandChipPadding + name)), kBandChipHeight};
}

void BandChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.scheme.surfaceContainerHigh);
  const QRectF pill = QRectF(rect()).adjusted(0, (height() - kBandChipHeight) / 2.0, 0, 0);
  painter.drawRoundedRect(QRectF(0, (height() - kBandChipHeight) / 2.0, width(), kBandChipHeight),
                          kBandChipHeight / 2.0, kBandChipHeight / 2.0);
  // The band's initial on a disc stands in for its artwork.
  const QRectF disc(kBandChipPadding, (height() - kBandChipDisc) / 2.0, kBandChipDisc, kBandChipDisc);
  painter.setBrush(theme.scheme.primaryContainer);
  painter.drawEllipse(disc);
  painter.setPen(theme.scheme.onPrimaryContainer);
  painter.setFont(bandPillFont(this));
  painter.drawText(disc, Qt::AlignCenter, data_.bandName.left(1).toUpper());
  if (showName_) {
    painter.setPen(theme.scheme.onSurface);
    painter.drawText(QRectF(disc.right() + 8, pill.top(), width() - disc.right() - 8, kBandChipHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, shownName());
  }
}

}  // namespace qv
