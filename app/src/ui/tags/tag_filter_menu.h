#pragma once

// The tag menu of the tag filter: one 248 × 34 row per key of the palette
// in key order (dot, name, count, check mark on selected keys; a count of 0
// dims the row to 38 % but leaves it selectable), a divider and "Clear tag
// filter", enabled only with a selection. Activating a row toggles its key
// and leaves the menu open; Up and Down move between rows, Esc closes it.
// The first row holds the controller's first-row focus (the clear row when
// the palette has no tags). It follows every change of the controller.
//
// Thread: the UI thread.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;

namespace qv {

class TagFilterController;

inline constexpr int kTagMenuWidth = 248;
inline constexpr int kTagMenuRowHeight = 34;
// The menu's left edge stands this far left of the button's, so that its
// rows end at the button's right edge.
inline constexpr int kTagMenuShiftLeft = 218;
inline constexpr int kTagMenuShiftDown = 2;

namespace tag_menu_detail {
class TagMenuRow;
}

// What a row shows.
struct TagMenuRowState {
  QString label;
  int color = 0;
  int count = 0;
  bool checked = false;
  bool dimmed = false;  // drawn at 38 %, still selectable
  bool enabled = true;
};

class TagFilterMenu : public QWidget {
  Q_OBJECT
 public:
  // `close` closes the pop-up the menu is in.
  TagFilterMenu(TagFilterController* controller, std::function<void()> close, QWidget* parent = nullptr);

  // The height the rows want; the pop-up may give less and scroll.
  int contentHeight() const;
  // The key rows, in order ("tag-menu-row-" + key), and the clear row
  // ("tag-menu-clear").
  std::vector<QWidget*> keyRows() const;
  QWidget* clearRow() const;
  // A row of keyRows or the clear row.
  static TagMenuRowState stateOf(const QWidget* row);
  // The keys listed.
  const QStringList& keys() const { return keys_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void sync();
  void moveFocus(int step);
  std::vector<tag_menu_detail::TagMenuRow*> focusableRows() const;

  QPointer<TagFilterController> controller_;
  std::function<void()> close_;
  QScrollArea* scroll_;
  QWidget* content_;
  QStringList keys_;
  std::vector<tag_menu_detail::TagMenuRow*> rows_;
  tag_menu_detail::TagMenuRow* clear_ = nullptr;
};

}  // namespace qv
