/*
 * Folds a long error text under a toggle button, with an optional button that copies it. The text
 * and the copy button share one row widget, so setExpanded() folds both by showing or hiding that
 * row. Colours and the icon are set in the theme callback, not in the constructor's own steps.
 */
#include "ui/widgets/error_details_expander.h"

#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/view_assets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kCopyIconSize = 16;

}  // namespace

ErrorDetailsExpander::ErrorDetailsExpander(const QString& details, bool copyable, QWidget* parent)
    : QWidget(parent),
      text_(details),
      toggle_(new QPushButton(QStringLiteral("Details"), this)),
      row_(new QWidget(this)),
      details_(plainLabel(details, row_)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  toggle_->setFlat(true);
  column->addWidget(toggle_, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  row->addWidget(details_, 1, Qt::AlignTop);
  if (copyable) {
    copy_ = new QToolButton(row_);
    copy_->setAutoRaise(true);
    copy_->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
    copy_->setAccessibleName(QStringLiteral("Copy error details"));
    new HoverTooltip(copy_, {{QStringLiteral("Copy error details"), {}}});
    // The copy takes the stored text, so it is complete whatever part of the label is selected.
    connect(copy_, &QToolButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(text_); });
    row->addWidget(copy_, 0, Qt::AlignTop);
  }
  column->addWidget(row_);
  // The row starts hidden to agree with expanded_ being false and the toggle reading "Details".
  row_->hide();
  connect(toggle_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
  watchTheme(this, [this](const AppTheme& theme) {
    applyTextStyle(details_, theme.text.bodySmall.withSize(12).withColor(theme.scheme.onSurfaceVariant));
    // copy_ stays null without the copy flag, so the theme callback has to check it.
    if (copy_)
      copy_->setIcon(
          viewIconOf(ViewIcon::contentCopy, kCopyIconSize, theme.scheme.onSurfaceVariant, devicePixelRatioF()));
  });
}

void ErrorDetailsExpander::setExpanded(bool expanded) {
  expanded_ = expanded;
  toggle_->setText(expanded_ ? QStringLiteral("Hide details") : QStringLiteral("Details"));
  row_->setVisible(expanded_);
}

}  // namespace qv
