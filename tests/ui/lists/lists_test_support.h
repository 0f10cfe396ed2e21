#pragma once

// A host of a navigator that records every callback, with rows that draw
// their texts as plain text, in a themed window.

#include "fakes/fake_keyboard_state.h"
#include "fakes/fake_timers.h"
#include "keyboard/keyboard_state.h"
#include "support/test_image.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <memory>

namespace qv::test {

// A row of fixed height with its text, highlighted rows filled.
class TextRow final : public QLabel {
 public:
  TextRow(int height) : height_(height) {
    setFont(testFont(14));
    setMargin(8);
  }
  void show(const QString& text, bool highlighted, bool checked) {
    setText((checked ? QStringLiteral("[x] ") : QString()) + text);
    setAutoFillBackground(highlighted);
    highlighted_ = highlighted;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x3d, 0x5a, 0xfe, 90));
    setPalette(p);
  }
  bool highlighted() const { return highlighted_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return height_; }
  QSize sizeHint() const override { return {200, height_}; }
  void setRowHeight(int height) { height_ = height; }

 private:
  int height_;
  bool highlighted_ = false;
};

// The window, theme and keyboard of a list test.
class ListHost {
 public:
  ListHost() : keys(keyboard) {
    window.resize(400, 400);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.setLayout(new QVBoxLayout);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    state = new KeyboardListNavigatorState(nullptr, timers);
    window.layout()->addWidget(state);
  }

  // Parameters over `count` rows named "Item <n>" of `rowHeight`, recording
  // the callbacks.
  KeyboardListNavigator params(int count, int rowHeight = 40) {
    KeyboardListNavigator p;
    p.itemCount = count;
    p.itemBuilder = [this, rowHeight](QWidget* existing, int index, bool highlighted) {
      auto* row = existing ? static_cast<TextRow*>(existing) : new TextRow(rowHeight);
      ++built;
      row->show(names.isEmpty() ? QStringLiteral("Item %1").arg(index) : names.value(index), highlighted,
                state->isItemChecked(index));
      return row;
    };
    p.onOpen = [this](int i) { log << QStringLiteral("open %1").arg(i); };
    p.onHighlightChanged = [this](int i) { log << QStringLiteral("highlight %1").arg(i); };
    return p;
  }
  void showWindow() {
    window.show();
    QCoreApplication::processEvents();
  }
  // Sends the key to the list's focus wrapper with `held` on the keyboard.
  bool key(Qt::Key key, Qt::KeyboardModifiers held = Qt::NoModifier, bool repeat = false);
  QImage grab() { return window.grab().toImage(); }

  FakeKeyboardState keyboard;
  ScopedKeyboardState keys;
  FakeTimers timers;
  QWidget window;
  KeyboardListNavigatorState* state;
  QStringList names;
  QStringList log;
  int built = 0;
};

// Runs the queued steps of the list ("after the current frame").
void nextTurn();

}  // namespace qv::test
