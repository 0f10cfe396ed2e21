/*
 * Shows the state of an account deletion as a coloured strip with an icon, two lines of text and
 * up to two buttons. The banner decides nothing itself: its owner passes a set of inputs, and
 * refresh() turns them into texts, visibility and enabled states. Clicks go back out through the
 * callbacks in those inputs. Layout is separate and follows the width: arrange() runs at
 * construction and on resize, and moves the buttons beside or below the text.
 */
#include "screens/band_hub/account_deletion_banner.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_look.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

bool complete(const AccountDeletionBannerInputs& inputs) { return inputs.stage == AccountDeletionStage::complete; }

}  // namespace

QString accountDeletionBannerTitle(const AccountDeletionBannerInputs& inputs) {
  return complete(inputs) ? QStringLiteral("Account deleted") : QStringLiteral("Deletion requested");
}

// An erased library takes precedence over the stage, so while the server is still working the
// title can read "Deletion requested" above the text about erased local data.
QString accountDeletionBannerText(const AccountDeletionBannerInputs& inputs) {
  if (inputs.localDataErased) return QString::fromUtf16(kLocalDataErasedText);
  return complete(inputs) ? QStringLiteral("Your account and its cloud data are gone.")
                          : QStringLiteral("Usually completes within a minute.");
}

AccountDeletionBanner::AccountDeletionBanner(AccountDeletionBannerInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("account-deletion-banner"));
  const AppTheme& theme = themeForPainting(parent ? parent : this);
  icon_ = new IconView(ViewIcon::hourglassEmpty, 20, theme.scheme.primary, this);
  textColumn_ = new QWidget(this);
  auto* column = new QVBoxLayout(textColumn_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  title_ = plainLabel(QString());
  title_->setObjectName(QStringLiteral("account-deletion-banner-title"));
  applyTextStyle(title_, theme.text.titleSmall.withColor(theme.scheme.onSecondaryContainer));
  text_ = plainLabel(QString());
  text_->setObjectName(QStringLiteral("account-deletion-banner-text"));
  applyTextStyle(text_, theme.text.bodyMedium.withColor(theme.scheme.onSecondaryContainer));
  column->addWidget(title_);
  column->addWidget(text_);
  buttons_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  erase_ = new TextButton(QStringLiteral("Erase local data"), this);
  erase_->setObjectName(QStringLiteral("account-deletion-erase"));
  setShortcutTooltip(erase_, {.message = QStringLiteral("Remove the charts still on this device")});
  // The callback is looked up in inputs_ at click time, so setInputs() can replace it without
  // connecting again. The dismiss button works the same way.
  connect(erase_, &QPushButton::clicked, this, [this] {
    if (inputs_.onErase && !inputs_.busy) inputs_.onErase();
  });
  dismiss_ = new IconButton(ViewIcon::close, 18, 6, theme.scheme.onSecondaryContainer, this);
  dismiss_->setObjectName(QStringLiteral("account-deletion-dismiss"));
  setShortcutTooltip(dismiss_, {.message = QStringLiteral("Dismiss")});
  connect(dismiss_, &QAbstractButton::clicked, this, [this] {
    if (inputs_.onDismiss && !inputs_.busy) inputs_.onDismiss();
  });
  row->addWidget(erase_);
  row->addWidget(dismiss_);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(16, 10, 8, 10);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(6);
  // The text column takes the spare width; icon and buttons keep their own.
  grid_->setColumnStretch(1, 1);
  refresh();
  arrange();
}

void AccountDeletionBanner::setInputs(AccountDeletionBannerInputs inputs) {
  inputs_ = std::move(inputs);
  refresh();
}

QString AccountDeletionBanner::title() const { return title_->text(); }
QString AccountDeletionBanner::text() const { return text_->text(); }
// isVisibleTo() ignores whether the banner itself is on screen, so the answer is right even before
// the banner is shown.
QPushButton* AccountDeletionBanner::eraseButton() const { return erase_->isVisibleTo(this) ? erase_ : nullptr; }
IconButton* AccountDeletionBanner::dismissButton() const { return dismiss_->isVisibleTo(this) ? dismiss_ : nullptr; }

void AccountDeletionBanner::refresh() {
  icon_->setIcon(complete(inputs_) ? ViewIcon::checkCircle : ViewIcon::hourglassEmpty);
  title_->setText(accountDeletionBannerTitle(inputs_));
  text_->setText(accountDeletionBannerText(inputs_));
  // Needs both a library not yet erased and a callback to run.
  erase_->setVisible(!inputs_.localDataErased && inputs_.onErase);
  dismiss_->setVisible(complete(inputs_));
  erase_->setEnabled(!inputs_.busy);
  dismiss_->setEnabled(!inputs_.busy);
  // isHidden() reads each button's own flag. isVisible() would be false for both while this row is
  // hidden, and the row could not come back. With no button shown, the hidden row takes no room in
  // the grid.
  buttons_->setVisible(!erase_->isHidden() || !dismiss_->isHidden());
}

void AccountDeletionBanner::arrange() {
  // The limit grows with the text scale: at factor 1.5 it is 600, so a banner 560 wide stacks
  // there but not at factor 1.
  const bool stacked = width() < kAccountDeletionBannerStackWidth * textScaleOf(this).factor;
  // Resizes that stay on one side of the limit leave the grid alone. arranged_ lets the first call
  // through, since stacked_ starts as false and could match by chance.
  if (arranged_ && stacked == stacked_) return;
  arranged_ = true;
  stacked_ = stacked;
  // Taking a widget out of the layout does not delete it; it stays a child of the banner and is
  // placed again below.
  grid_->removeWidget(icon_);
  grid_->removeWidget(textColumn_);
  grid_->removeWidget(buttons_);
  grid_->addWidget(icon_, 0, 0, Qt::AlignTop);
  grid_->addWidget(textColumn_, 0, 1);
  // Stacked, the buttons span both columns of the second row; otherwise they form a third column.
  if (stacked)
    grid_->addWidget(buttons_, 1, 0, 1, 2, Qt::AlignRight);
  else
    grid_->addWidget(buttons_, 0, 2, Qt::AlignVCenter);
}

void AccountDeletionBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void AccountDeletionBanner::paintEvent(QPaintEvent*) {
  const AppTheme& theme = themeForPainting(this);
  QPainter painter(this);
  painter.fillRect(rect(), theme.scheme.secondaryContainer);
  // A line one pixel high along the bottom edge; at height 60 it lies at y 59.
  painter.fillRect(QRect(0, height() - 1, width(), 1), theme.scheme.outlineVariant);
}

}  // namespace qv
