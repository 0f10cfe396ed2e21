#pragma once

#include "ui/chrome/chrome_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

namespace qv {

// The width of WindowControls: a 1-pixel divider with 6 pixels on each side
// and three 36-pixel caption buttons.
inline constexpr int kWindowControlsWidth = 121;

// One caption button: a 36 × 32 area with a 15-pixel icon, its hover colour
// while the pointer is over it and its label as the tooltip. Reached by
// pointer only, never by Tab.
class CaptionButton final : public QAbstractButton {
  Q_OBJECT
 public:
  // `hover`: the colour behind the icon while hovered, given the theme's
  // colours at paint time.
  CaptionButton(ChromeIcon icon, const QString& label, std::function<QColor(const QWidget&)> hover,
                std::function<void()> action, QWidget* parent = nullptr);

  QColor hoverColor() const { return hover_(*this); }
  QSize sizeHint() const override { return {36, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChromeIcon icon_;
  std::function<QColor(const QWidget&)> hover_;
};

// The application's own minimise, maximise/restore and close buttons after
// a divider, at the right end of every top bar. They act on the app's
// window (appWindowController); without one they do nothing. A close goes
// through the application's close handling (held during start-up).
class WindowControls final : public QWidget {
  Q_OBJECT
 public:
  explicit WindowControls(QWidget* parent = nullptr);

  // The divider's colour now: on-surface at 10 %.
  QColor dividerColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
