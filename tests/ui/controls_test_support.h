#pragma once

// A themed window for the form controls: the shared test font, a theme
// scope, a column to put controls in, and a grab on the page background.
// Its keyPressEvent records the keys that the controls leave.

#include "support/test_image.h"
#include "ui/control_paint.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace qv::test {

class RecordingWindow : public QWidget {
 public:
  std::vector<int> keysReached;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keysReached.push_back(event->key()); }
};

class ControlWindow : public ::testing::Test {
 protected:
  void SetUp() override { build(AppThemeChoice::backstage); }

  void build(AppThemeChoice choice) {
    window = std::make_unique<RecordingWindow>();
    window->setFont(testFont(14));
    new ThemeScope(window.get(), buildAppTheme(choice));
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
  }

  const AppTheme& theme() const { return themeOf(window.get()); }

  void show(int width = 400, int height = 300) {
    window->resize(width, height);
    window->show();
    QApplication::setActiveWindow(window.get());
    column->activate();
    QApplication::processEvents();
  }

  QImage grab() const {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(themeOf(window.get()).pageBackground);
    window->render(&image);
    return image;
  }

  // The colour at `at` of `widget` in a grab of the window.
  QColor pixelOf(const QImage& image, const QWidget* widget, QPoint at) const {
    return image.pixelColor(widget->mapTo(window.get(), at));
  }

  std::unique_ptr<RecordingWindow> window;
  QVBoxLayout* column = nullptr;
};

// `base` at `size` logical pixels and `weight`, as the controls build
// their fonts from text styles.
inline QFont styledFont(const QFont& base, qreal size, int weight) {
  TextStyle style;
  style.size = size;
  style.weight = weight;
  return style.font(base);
}

// Colours within `tolerance` per channel (antialiasing, blending).
inline bool near(const QColor& a, const QColor& b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace qv::test
