#pragma once

// The window the menu dialogs open on (ui/dialog_test_support.h: the theme,
// an app-wide layer around the navigator and a home page with a focused
// field), with the keys and clicks their tests send and a way to watch a
// dialog's answer while it is open.

#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_test_support.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

namespace qv::test {

// The answer of a dialog task, watched while the dialog is open.
template <class T>
class Answer {
 public:
  explicit Answer(QCoro::Task<T> task)
      : out_(std::make_shared<detail::Outcome<T>>()), watcher_(detail::awaitInto(std::move(task), out_)) {}

  bool finished() const { return out_->finished; }
  // Waits for the answer; rethrows the task's failure.
  T value() {
    pumpUntil([this] { return out_->finished; }, std::chrono::seconds(5));
    if (out_->error) std::rethrow_exception(out_->error);
    return *out_->result;
  }

 private:
  std::shared_ptr<detail::Outcome<T>> out_;
  QCoro::Task<> watcher_;
};

class MenuWindow : public DialogWindow {
 protected:
  void TearDown() override { shortcutHintsOff().resetForTesting(); }

  // The dialog frame of the route on top, or null when none is open.
  QvDialog* topDialog() const {
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
  }
  // The frame on top once it has shown.
  QvDialog* shownDialog() {
    pumpUntil([this] { return topDialog() && topDialog()->isVisible(); }, std::chrono::seconds(5));
    QApplication::processEvents();
    return topDialog();
  }
  // Sends `key` where the focus is.
  void key(const Key& k) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    press(focus, k);
  }
  // A click where the window shows `point`, delivered to the widget there.
  void clickAt(QPoint point) {
    QWidget* target = window->childAt(point);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), point));
  }
  // A click on the barrier, beside the dialog.
  void clickOutside() { clickAt(QPoint(4, 4)); }

  // The visible push buttons of `dialog`, left to right.
  static std::vector<QPushButton*> buttons(QvDialog* dialog) {
    std::vector<QPushButton*> out;
    for (auto* b : dialog->surface()->findChildren<QPushButton*>()) {
      if (b->isVisible()) out.push_back(b);
    }
    std::sort(out.begin(), out.end(), [dialog](QPushButton* a, QPushButton* b) {
      return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    return out;
  }
  static QStringList texts(const std::vector<QPushButton*>& list) {
    QStringList out;
    for (auto* b : list) out << b->text();
    return out;
  }
  static QPushButton* button(QvDialog* dialog, const QString& text) {
    for (auto* b : buttons(dialog)) {
      if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  void snapshot(const QString& name) { writeTestImage(grab(), u"menu", name); }
};

}  // namespace qv::test
