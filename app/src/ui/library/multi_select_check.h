#pragma once

// The round check over a row or tile of a list with multi-selection: a
// check mark while the item is selected, an empty circle while any item of
// the list is selected or the pointer is over the item; a click toggles
// the item.
//
// Thread: the UI thread.

#include <QPoint>
#include <QWidget>
#include <optional>

namespace qv {

inline constexpr qreal kMultiSelectCheckSize = 20;

// The check mark: check_circle at 20 in the primary colour on a
// surface-coloured disc.
class MultiSelectCheck : public QWidget {
  Q_OBJECT
 public:
  explicit MultiSelectCheck(QWidget* parent = nullptr);
  QSize sizeHint() const override;

  // Lays the check over `child` (which it takes). Offset (4, 4); with a
  // leading strip (46, 4) when centred, else (48, 4). `centerCheck` counts
  // only with a strip; `right` places it from the right edge.
  static QWidget* overlay(QWidget* child, bool checked, bool hasLeadingStrip = false, bool centerCheck = false,
                          std::optional<qreal> right = std::nullopt);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

namespace multi_select_detail {

// What MultiSelectCheck::overlay builds.
class MultiSelectOverlay : public QWidget {
  Q_OBJECT
 public:
  MultiSelectOverlay(QWidget* child, bool checked, QPointF offset, bool centerCheck, std::optional<qreal> right);

  void setChecked(bool checked);
  bool isChecked() const { return checked_; }
  bool isHovered() const { return hovered_; }
  QPointF checkOffset() const { return offset_; }
  QWidget* child() const { return child_; }
  // Null while the check is hidden.
  QWidget* check() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  void place();

  QWidget* child_;
  bool checked_;
  QPointF offset_;
  bool centerCheck_;
  std::optional<qreal> right_;
  bool hovered_ = false;
  QWidget* check_ = nullptr;
  bool shownChecked_ = false;
};

}  // namespace multi_select_detail

}  // namespace qv
