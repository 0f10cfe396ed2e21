#pragma once

// A view that counts the scope changes it hears. Header only: the tests that
// use it link the scope area themselves.

#include "ui/foundation/scope.h"

#include <QEvent>
#include <QWidget>

namespace qv::test {

class CountingView final : public QWidget {
 public:
  using QWidget::QWidget;
  int heard = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) ++heard;
    return QWidget::event(e);
  }
};

}  // namespace qv::test
