#pragma once

// Shared by the onboarding tests: a settings fake whose reads can be held
// or made to fail, a themed test window with a navigator and the tour host
// over it, and key and click helpers that go through the window as the
// platform's input does.

#include "repositories/settings_repository.h"

#include <gtest/gtest.h>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace qv {
class FirstRunCoachTourHost;
class Navigator;
}  // namespace qv

namespace qv::test {

class FakeTimers;

// Settings in memory. Reads wait for releaseReads() while held, and fail
// while failReads holds; writes are recorded as "key=value" and fail while
// failWrites holds.
class HeldSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override;
  QCoro::Task<> setAll(SettingsMap entries) const override;

  void holdReads();
  void releaseReads();

  mutable SettingsMap values;
  mutable QStringList writes;
  bool failReads = false;
  bool failWrites = false;

 private:
  std::shared_ptr<QPromise<void>> gate_;
};

// A window of `size` under `theme` holding a navigator over a home page and
// the tour host above it, with the start-up's process-wide set-up (the early
// key handlers, theme-painted buttons).
class TourWindow {
 public:
  explicit TourWindow(QSize size = QSize(1000, 700), bool dark = true);
  ~TourWindow();

  QWidget& window() { return *window_; }
  QWidget& home() { return *home_; }
  Navigator& navigator() { return *navigator_; }
  FirstRunCoachTourHost& host() { return *host_; }
  // Shows the window and waits until it is exposed and laid out.
  void show();
  // Renders the whole window.
  QImage render();

 private:
  std::unique_ptr<QWidget> window_;
  QWidget* home_;
  Navigator* navigator_;
  FirstRunCoachTourHost* host_;
};

// A key pressed and released through the window's platform input.
void sendKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character of `text` typed through the window.
void typeText(QWidget& window, const QString& text);
// A left click at `point` (window coordinates) through the window.
void clickAt(QWidget& window, QPoint point);
// The colour of the pixel at `point` of `image`.
QColor pixelAt(const QImage& image, QPoint point);

}  // namespace qv::test
