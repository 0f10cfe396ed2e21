#include "main/screens/startup_failure_screen.h"

#include "main/platform/message_host.h"
#include "main/screens/startup_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

StartupFailureApp::StartupFailureApp(StartupFailure failure, MessageHost* messages, QWidget* parent)
    : QWidget(parent), failure_(std::move(failure)), messages_(messages) {
  setObjectName(QStringLiteral("StartupFailureApp"));
  auto* card = startupCard(this);
  card->addWidget(plainLabel(QStringLiteral("Startup failed"), QStringLiteral("heading")));
  card->addSpacing(10);
  card->addWidget(plainLabel(failure_.summaryLine(), QStringLiteral("summary")));
  card->addSpacing(8);
  card->addWidget(plainLabel(QStringLiteral("Database: ") + failure_.databasePath(), QStringLiteral("path")));
  card->addSpacing(10);
  auto* copy = new QPushButton(QStringLiteral("Copy details"), this);
  copy->setObjectName(QStringLiteral("copyDetails"));
  copy->setFlat(true);
  connect(copy, &QPushButton::clicked, this, &StartupFailureApp::copyDetails);
  card->addWidget(copy, 0, Qt::AlignLeft);
}

void StartupFailureApp::copyDetails() {
  QPointer<StartupFailureApp> guard(this);
  QGuiApplication::clipboard()->setText(failure_.copyDetails());
  if (guard && parentWidget() && messages_) messages_->showMessage(QStringLiteral("Copied startup details"));
}

}  // namespace qv
