#pragma once

#include <QWidget>

namespace qv {

// The application's root view. For now an empty surface that the start-up
// sequence will replace.
class RootView : public QWidget {
  Q_OBJECT
 public:
  explicit RootView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
