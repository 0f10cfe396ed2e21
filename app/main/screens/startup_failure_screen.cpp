/*
 * Shows why start-up failed and lets the user copy the details. The constructor stacks heading,
 * summary, database path and button in the column that startupFrame() returns, with styles from
 * the fixed start-up theme. A click runs copyDetails(), which fills the clipboard and then
 * confirms through the message bar.
 */
#include "main/screens/startup_failure_screen.h"

#include <QLabel>
#include "main/screens/startup_frame.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/view_assets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kCopyIconSize = 18;

}  // namespace

StartupFailureApp::StartupFailureApp(StartupFailure failure, MessageBarHost* messages, QWidget* parent)
    : QWidget(parent), failure_(std::move(failure)), messages_(messages) {
  setObjectName(QStringLiteral("StartupFailureApp"));
  QVBoxLayout* column = startupFrame(this);
  // The widget that the column lays out, needed as the parent of the labels and the button.
  QWidget* card = column->parentWidget();
  const AppTheme& theme = startupTheme();
  column->addLayout(startupHeading(card, ViewIcon::errorOutline, theme.scheme.error, QStringLiteral("Startup failed")));
  column->addSpacing(10);
  column->addWidget(startupText(card, failure_.summaryLine(), theme.text.bodyMedium, QStringLiteral("summary")));
  column->addSpacing(8);
  column->addWidget(startupText(card, QStringLiteral("Database: ") + failure_.databasePath(), theme.text.bodySmall,
                                QStringLiteral("path")));
  column->addSpacing(10);
  auto* copy = new TextButton(QStringLiteral("Copy details"), card);
  copy->setObjectName(QStringLiteral("copyDetails"));
  copy->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
  // The icon is drawn for the pixel ratio the screen has while it is being built.
  copy->setIcon(viewIconOf(ViewIcon::contentCopy, kCopyIconSize, theme.scheme.primary, devicePixelRatioF()));
  connect(copy, &TextButton::clicked, this, &StartupFailureApp::copyDetails);
  column->addWidget(copy, 0, Qt::AlignLeft);
}

void StartupFailureApp::copyDetails() {
  QPointer<StartupFailureApp> guard(this);
  QGuiApplication::clipboard()->setText(failure_.copyDetails());
  // The confirmation needs the screen alive and still placed in a parent; the text is on the
  // clipboard either way.
  if (guard && parentWidget() && messages_) messages_->showMessage(QStringLiteral("Copied startup details"));
}

}  // namespace qv
