/*
 * Builds a pill-shaped button from two child views, the artwork and the status dot, and paints the
 * pill and the name itself. showsName() drives the geometry: the constructor, setName, sizeHint,
 * place and paintEvent all read it and must agree on insets and artwork sizes. The dot takes its
 * own path: bandChipDot turns the band data and the live sync phase into a colour and tooltip,
 * which refreshDot hands to the dot's view at construction and whenever the sync controller
 * signals a change.
 */
#include "ui/band_chip.h"

#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "sync/sync_status_controller.h"
#include "ui/artwork/band_artwork.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qv {

namespace {

constexpr int kChipPillHeight = 44;
constexpr qreal kChipPillRadius = 8;
constexpr int kChipCompactInset = 4;
constexpr int kChipInset = 12;
constexpr int kChipArtAlone = 36;
constexpr int kChipArtWithLabel = 26;
constexpr int kChipLabelGap = 6;
constexpr int kChipDot = 7;
constexpr int kChipDotMargin = 3;
const QColor kChipGrey(0x9E, 0x9E, 0x9E);
const QColor kChipGreen(0x43, 0xA0, 0x47);
const QColor kChipAmber(0xFF, 0xB3, 0x00);
const QColor kChipRed(0xE5, 0x39, 0x35);

// Measuring, eliding and painting the name all use this font, so the room reserved matches the
// text drawn.
QFont bandPillFont(QWidget* context) {
  TextStyle style;
  style.size = 13;
  style.weight = 600;
  return textScaleOf(context).scaled(style.font(context ? context->font() : QFont()));
}

// With no default label, compilers that check enum switches can warn when a phase is added; the
// final return covers a value outside the named ones.
QColor chipColorForPhase(SyncPhase phase) {
  switch (phase) {
    case SyncPhase::idle: return kChipGreen;
    case SyncPhase::syncing:
    case SyncPhase::offline: return kChipAmber;
    case SyncPhase::error:
    case SyncPhase::paused: return kChipRed;
  }
  return kChipGrey;
}

class ChipDotView : public QWidget {
 public:
  explicit ChipDotView(QWidget* parent) : QWidget(parent) { setFixedSize(kChipDot, kChipDot); }
  QColor color = kChipGrey;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(rect()));
  }
};

}  // namespace

QString kBandDeletedByManagerNotice(const QString& bandName) {
  return bandName + QStringLiteral(" was deleted by its manager.");
}

QString kErasedSyncTooltip(const QString& bandName) {
  return kBandDeletedByManagerNotice(bandName) + QStringLiteral(" Its songs have been removed from this device.");
}

// The order decides between flags that are set together: unsynced outranks the sync state and
// erased outranks deletedByManager, so a band with all three gets the erased text. Signed out is
// tested before the phase is read. A cloud band with a null controller ends as plain grey without
// a tooltip.
BandChipDot bandChipDot(const BandChipData& data) {
  if (data.unsynced) {
    if (data.erased) return {kChipGrey, kErasedSyncTooltip(data.bandName)};
    if (data.deletedByManager)
      return {kChipGrey, QStringLiteral("Deleted by manager - your copy stays on this device")};
    return {kChipGrey, QStringLiteral("No longer synced - kept on this device")};
  }
  if (data.isCloudBand && data.syncStatus) {
    if (data.signedOut) return {kChipGrey, QStringLiteral("Sync paused - not signed in")};
    const SyncPhase phase = data.syncStatus->phase();
    if (phase == SyncPhase::offline)
      return {chipColorForPhase(phase), QStringLiteral("Offline - will sync when you're back online")};
    return {chipColorForPhase(phase), std::nullopt};
  }
  return {kChipGrey, std::nullopt};
}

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
  setAccessibleName(QStringLiteral("Band Hub"));
  setShortcutTooltip(
      this, {.message = QStringLiteral("Band Hub - ") + data_.bandName, .shortcut = primaryCombo(QStringLiteral("B"))});
  connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  const int art = showsName() ? kChipArtWithLabel : kChipArtAlone;
  artwork_ = new BandArtwork(data_.band, art, 4, false, {}, nullptr, this);
  artwork_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dotView_ = new ChipDotView(this);
  dotView_->setObjectName(QStringLiteral("band-chip-dot"));
  // The chip is the connection's context object, so its destruction ends the connection and the
  // longer-lived controller cannot call into a dead chip.
  if (data_.syncStatus) connect(data_.syncStatus, &SyncStatusController::changed, this, [this] { refreshDot(); });
  refreshDot();
  place();
}

void BandChip::setName(bool showName, qreal nameWidthLimit) {
  showName_ = showName;
  nameWidth_ = nameWidthLimit;
  const int art = showsName() ? kChipArtWithLabel : kChipArtAlone;
  // place() uses setGeometry, which is held to the widget's size limits, so the fixed size must
  // change first; a logo fixed at 26 would otherwise stay 26 once the name is hidden.
  artwork_->setFixedSize(art, art);
  updateGeometry();
  // Called directly because a chip whose size stays the same gets no resize event.
  place();
  update();
}

QString BandChip::shownName() const {
  if (!showsName()) return {};
  return QFontMetricsF(bandPillFont(const_cast<BandChip*>(this)))
      .elidedText(data_.bandName, Qt::ElideRight, std::max<qreal>(0, nameWidth_));
}

// The name takes the smaller of its measured width and the limit. With inset 12, logo 26 and a
// name of 50.2 under a limit of 80, the sum is 24 + 26 + 50.2 + 6 = 106.2, rounded up to 107.
QSize BandChip::sizeHint() const {
  const int inset = compact_ ? kChipCompactInset : kChipInset;
  const int art = showsName() ? kChipArtWithLabel : kChipArtAlone;
  const qreal name =
      showsName()
          ? std::min(nameWidth_, band_hub_pill::labelWidth(const_cast<BandChip*>(this), data_.bandName)) + kChipLabelGap
          : 0;
  return {static_cast<int>(std::ceil(2 * inset + art + name)), kChipPillHeight};
}

void BandChip::refreshDot() {
  const BandChipDot now = dot();
  auto* view = static_cast<ChipDotView*>(dotView_);
  view->color = now.color;
  setShortcutTooltip(view, {.message = now.tooltip.value_or(QString())});
  // An absent tooltip is passed on above as an empty string; this property keeps the distinction
  // readable.
  view->setProperty("hasTooltip", now.tooltip.has_value());
  view->update();
}

void BandChip::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  place();
}

void BandChip::place() {
  const int inset = compact_ ? kChipCompactInset : kChipInset;
  const int art = showsName() ? kChipArtWithLabel : kChipArtAlone;
  const int top = (height() - kChipPillHeight) / 2;
  artwork_->setGeometry(inset, top + (kChipPillHeight - art) / 2, art, art);
  // Without a name the dot stays by the logo even if the chip is laid out wider. In a compact chip
  // the edge is 4 + 36 + 4 = 44, so the dot starts at 44 - 3 - 7 = 34.
  const int pillRight = showsName() ? width() : inset + art + inset;
  dotView_->move(std::min(width(), pillRight) - kChipDotMargin - kChipDot,
                 top + kChipPillHeight - kChipDotMargin - kChipDot);
  // The compact logo reaches to 40 and the dot starts at 34, so they overlap and the dot has to be
  // on top.
  dotView_->raise();
}

void BandChip::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor ground =
      theme.scheme.surfaceContainerHigh.isValid() ? theme.scheme.surfaceContainerHigh : theme.scheme.surface;
  painter.setBrush(underMouse() ? ground.darker(104) : ground);
  const QRectF pill(0, (height() - kChipPillHeight) / 2.0, width(), kChipPillHeight);
  painter.drawRoundedRect(pill, kChipPillRadius, kChipPillRadius);
  if (showsName()) {
    const int inset = compact_ ? kChipCompactInset : kChipInset;
    painter.setPen(theme.scheme.onSurfaceVariant);
    painter.setFont(bandPillFont(this));
    const qreal left = inset + kChipArtWithLabel + kChipLabelGap;
    // Only half the inset is kept free on the right, so at inset 12 the box is 6 wider than the
    // name's room in sizeHint.
    painter.drawText(QRectF(left, pill.top(), width() - left - inset / 2.0, kChipPillHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, shownName());
  }
}

}  // namespace qv
