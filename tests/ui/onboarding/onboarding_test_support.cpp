/*
 * Test doubles and drivers for the onboarding tests. HeldSettings keeps its entries in memory and
 * makes each get() wait on a shared promise between holdReads() and releaseReads(), so a test can
 * look at the UI while a read is pending. TourWindow sets up key dispatch and button style, then
 * builds the widget tree. Its show() must run before the key and click helpers, which send to the
 * native window.
 */
#include "onboarding_test_support.h"

#include "core/errors.h"
#include "keyboard/early_key_handlers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/button_style.h"
#include "ui/theme/theme_scope.h"

#include <qcoro/qcorofuture.h>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {

QCoro::Task<std::optional<QString>> HeldSettings::get(QString key) const {
  if (gate_) {
    // The coroutine waits on its own future and not on gate_, which releaseReads() empties before
    // it finishes the promise.
    QFuture<void> waiting = gate_->future();
    co_await waiting;
  }
  if (failReads) throw StateError(QStringLiteral("settings read refused by test"));
  std::optional<QString> value;
  const auto it = values.find(key);
  if (it != values.end()) value = it->second;
  co_return value;
}

QCoro::Task<> HeldSettings::set(QString key, QString value) const {
  // Recorded before the failure check, so a refused write still shows in writes while values stays
  // as it was.
  writes << key + QLatin1Char('=') + value;
  if (failWrites) throw StateError(QStringLiteral("settings write refused by test"));
  values.set(key, value);
  co_return;
}

QCoro::Task<SettingsMap> HeldSettings::getMany(QStringList keys) const {
  SettingsMap found;
  for (const QString& key : keys) {
    const auto it = values.find(key);
    if (it != values.end()) found.set(key, it->second);
  }
  co_return found;
}

QCoro::Task<> HeldSettings::setAll(SettingsMap entries) const {
  for (const auto& [key, value] : entries) writes << key + QLatin1Char('=') + value;
  if (failWrites) throw StateError(QStringLiteral("settings write refused by test"));
  // Reached only when the whole batch is accepted: a refused batch changes none of the values.
  for (const auto& [key, value] : entries) values.set(key, value);
  co_return;
}

void HeldSettings::holdReads() {
  gate_ = std::make_shared<QPromise<void>>();
  gate_->start();
}

void HeldSettings::releaseReads() {
  if (!gate_) return;
  // gate_ is emptied before the promise finishes, so a read made from then on goes straight
  // through, and a new holdReads() starts a separate gate.
  const std::shared_ptr<QPromise<void>> gate = std::move(gate_);
  gate_.reset();
  gate->finish();
}

TourWindow::TourWindow(QSize size, bool dark) : window_(std::make_unique<QWidget>()) {
  installEarlyKeyDispatcher();
  installThemeButtonStyle();
  new ThemeScope(window_.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
  window_->setFont(testFont(14));
  window_->resize(size);
  auto* fill = new QVBoxLayout(window_.get());
  fill->setContentsMargins(0, 0, 0, 0);
  home_ = new QWidget;
  home_->setObjectName(QStringLiteral("home"));
  navigator_ = new Navigator(home_, window_.get());
  fill->addWidget(navigator_);
  host_ = new FirstRunCoachTourHost(FirstRunCoachTour::instance(), window_.get());
}

TourWindow::~TourWindow() = default;

void TourWindow::show() {
  window_->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  window_->activateWindow();
  drainEvents();
}

QImage TourWindow::render() {
  QImage image(window_->size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so whatever the window leaves unpainted must be cleared
  // first.
  image.fill(Qt::transparent);
  window_->render(&image);
  return image;
}

void sendKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // windowHandle() is null until the native window exists, hence the need for show() first.
  QTest::keyClick(window.windowHandle(), key, modifiers);
}

void typeText(QWidget& window, const QString& text) {
  // toLatin1() gives 0 for a character outside Latin-1, so text must keep to that range.
  for (QChar c : text) QTest::keyClick(window.windowHandle(), c.toLatin1());
}

void clickAt(QWidget& window, QPoint point) {
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, point);
}

// fromRgba() keeps the alpha, which the QColor(QRgb) constructor would drop. The point must lie
// inside the image.
QColor pixelAt(const QImage& image, QPoint point) { return QColor::fromRgba(image.pixel(point)); }

}  // namespace qv::test
