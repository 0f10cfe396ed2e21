#pragma once

// The two pages the home view shows in place of the library: the progress
// page while the library is decided, seeded or warmed up, and the page of a
// band list that failed.
//
// Thread: the UI thread.

#include <QWidget>

class QLabel;

namespace qv {

class BusyIndicator;

namespace detail {

// An opaque page in the theme's page colour with a centred progress
// indicator in its primary colour. It takes every click and wheel turn, so
// that nothing under it can be reached by the pointer.
class HomeProgressPage : public QWidget {
  Q_OBJECT
 public:
  explicit HomeProgressPage(QWidget* parent = nullptr);

  // The indicator while the page is shown, else null.
  BusyIndicator* indicator() const { return indicator_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Builds the indicator again when the theme's primary colour differs.
  void syncIndicator();

  BusyIndicator* indicator_ = nullptr;
};

// The page of a failed band list: "Failed to start: " and the error,
// centred.
class HomeFailurePage : public QWidget {
  Q_OBJECT
 public:
  explicit HomeFailurePage(QWidget* parent = nullptr);

  void setError(const QString& error);
  QString text() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void syncColours();

  QLabel* label_;
};

}  // namespace detail
}  // namespace qv
