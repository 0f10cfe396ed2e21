#pragma once

#include <QWidget>
#include <vector>

namespace qv {

// Items one under another, each after a "•  " and aligned at the top of its
// row, with 6 of space below each; as tall as its items. Owns the items.
class BulletList : public QWidget {
  Q_OBJECT
 public:
  explicit BulletList(const std::vector<QWidget*>& items, QWidget* parent = nullptr);
};

}  // namespace qv
