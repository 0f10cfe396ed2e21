#pragma once

#include <QWidget>

namespace qv {

// Wraps the first row of a menu: after its first frame, when it is still
// in the menu, it focuses the nearest focusable widget around it (the menu
// item), so a menu opened from the keyboard starts on its first row.
class MenuRowInitialFocus : public QWidget {
  Q_OBJECT
 public:
  explicit MenuRowInitialFocus(QWidget* content, QWidget* parent = nullptr);

 private:
  void focusItem();
};

}  // namespace qv
