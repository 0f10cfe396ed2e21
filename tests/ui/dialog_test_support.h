#pragma once

// A window as the application builds it: the theme, an app-wide shortcut
// layer around the navigator, and a home page with a screen layer of its
// own holding a focused text field. Both layers record the keys that reach
// them.

#include "keyboard/action.h"
#include "keyboard/intent.h"
#include "keyboard/keyboard_test_support.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace qv::test {

inline constexpr Intent kRecordedIntent{"RecordedIntent"};

class DialogWindow : public ::testing::Test {
 protected:
  void SetUp() override { build(AppThemeChoice::backstage); }

  void build(AppThemeChoice choice) {
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    new ThemeScope(window.get(), buildAppTheme(choice));
    home = new QWidget;
    auto* homeLayout = new QVBoxLayout(home);
    pageField = new QLineEdit(home);
    pageField->setObjectName(QStringLiteral("page-field"));
    homeLayout->addWidget(pageField);
    homeLayout->addStretch(1);
    pageLayer = new ShortcutLayer;
    pageLayer->setBindings(recordingMap());
    pageLayer->setChild(home);
    pageRecorder.attach(pageLayer, {kRecordedIntent});
    navigator = new Navigator(pageLayer);
    appLayer = new ShortcutLayer(window.get());
    appLayer->setBindings(recordingMap());
    appLayer->setChild(navigator);
    appRecorder.attach(appLayer, {kRecordedIntent});
    (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(appLayer);
    window->resize(800, 600);
    window->show();
    QApplication::setActiveWindow(window.get());
    pageField->setFocus();
  }

  void resizeWindow(int w, int h) {
    window->resize(w, h);
    window->layout()->activate();
    QApplication::processEvents();
  }

  QImage grab() {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    window->render(&image);
    return image;
  }

  // F5 records on either layer.
  static ShortcutMap recordingMap() {
    ShortcutMap map;
    map.bind({.key = Qt::Key_F5}, kRecordedIntent);
    return map;
  }

  std::unique_ptr<QWidget> window;
  QWidget* home = nullptr;
  QLineEdit* pageField = nullptr;
  ShortcutLayer* pageLayer = nullptr;
  ShortcutLayer* appLayer = nullptr;
  Navigator* navigator = nullptr;
  IntentRecorder pageRecorder;
  IntentRecorder appRecorder;
};

}  // namespace qv::test
