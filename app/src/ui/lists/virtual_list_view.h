#pragma once

// The scrolling body of every keyboard-navigable list. Qt's item views only
// paint their rows, and a scroll area over a layout builds every row up
// front; the rows here are widgets the host builds (check boxes, handles,
// buttons), and only those in and near the viewport exist.
//
// Thread: the UI thread.

#include "keyboard/list_multi_selection.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QVector>
#include <functional>
#include <optional>

namespace qv {

class ColumnMajorLayout;

// The forms of the scrolling view, in the order in which they are chosen.
enum class ListForm { columnMajor, footered, grid, list, reorderable };

// What the view lays out. Rows are addressed by scrolling index.
struct VirtualListLayout {
  ListForm form = ListForm::list;
  int count = 0;
  int columnCount = 1;
  std::optional<qreal> itemExtent;
  qreal mainAxisSpacing = 0;
  qreal crossAxisSpacing = 0;
  QMargins padding;
  bool shrinkWrap = false;
  bool scrollable = true;
  // The footered form lays its items out as a grid (else as a list).
  bool footerGrid = false;
  // The identities name items, not places: a changed count keeps the rows.
  bool keepRowsOnCountChange = false;
};

// Where each cell of the ordered columns shows which item: the column-major
// form asks it for every visible cell, so a drag can open a gap.
struct ColumnCells {
  // The number of rows shown.
  std::function<int()> rows;
  // The item at column `column`, row `row`, or none for an empty cell.
  std::function<std::optional<int>(int column, int row)> itemAt;
};

class VirtualListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // How far beyond the viewport rows are built, above and below.
  static constexpr int kBuildBand = 250;

  // `build` gets the widget the view holds for the row's identity (or null)
  // and the scrolling index, and returns the widget to show, usually the
  // same one updated; the view takes it. `identity` names each row.
  using Builder = std::function<QWidget*(QWidget* existing, int index)>;
  using Identity = std::function<ListItemId(int index)>;

  VirtualListView(Builder build, Identity identity, QWidget* parent = nullptr);
  ~VirtualListView() override;

  // Replaces what is laid out and places the rows at once. A changed count
  // releases every row (the identities may mean other items now), unless
  // the layout keeps them.
  void setLayout(const VirtualListLayout& layout);
  const VirtualListLayout& listLayout() const { return layout_; }
  // The column-major form's partition and cells; the layout stays the
  // caller's.
  void setColumns(const ColumnMajorLayout* columns, ColumnCells cells);
  // Runs `hook` when the viewport was resized, before the rows are placed
  // (the column-major partition follows the size).
  void setBeforeLayout(std::function<void()> hook) { beforeLayout_ = std::move(hook); }
  // Takes `footer`, shown after the last row in the footered form.
  void setFooter(QWidget* footer);
  QWidget* footer() const { return footer_; }

  // Builds the live rows again through the builder, as after a change of
  // the highlight or selection.
  void refreshRows();
  // Places the rows for the current offset and size.
  void relayout();

  int offset() const;
  int maximumOffset() const;
  // Jumps to `offset`, clamped to the scroll range.
  void jumpTo(qreal offset);
  int viewportHeight() const;

  // The live row widgets and the row of scrolling index `index`, or null.
  int liveRowCount() const { return static_cast<int>(live_.size()); }
  QWidget* rowWidget(int index) const;
  // The content rectangle of row `index` (list rows unbuilt count as the
  // mean of those measured).
  QRectF rowRect(int index) const;
  // The height a list row not yet measured counts as: the mean of those
  // measured.
  qreal estimatedRowHeight() const { return meanHeight(); }
  // The height of the whole content, paddings and footer included.
  qreal contentHeight() const;
  // The row whose content rectangle holds content `y`, for the reorderable
  // list's drop; the insertion boundary nearest `y`.
  int insertionRowAt(qreal y) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void offsetChanged(int offset);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Live {
    QPointer<QWidget> widget;
    int index;
  };
  bool isListForm() const;
  qreal itemsTop() const { return layout_.padding.top(); }
  qreal itemsBottomPadding() const;
  qreal cellWidth() const;
  qreal gridExtent() const;
  qreal meanHeight() const;
  void rebuildOffsets() const;
  qreal listItemsHeight() const;
  int rowsOfGrid() const;
  QRectF cellRect(int column, int row) const;
  QWidget* place(int index, const QRectF& content, QHash<ListItemId, Live>& kept);
  void layoutPass();
  void updateRange();
  void releaseAll();
  int measure(QWidget* row, int width) const;

  Builder build_;
  std::function<void()> beforeLayout_;
  Identity identity_;
  VirtualListLayout layout_;
  const ColumnMajorLayout* columns_ = nullptr;
  ColumnCells cells_;
  QPointer<QWidget> footer_;
  QHash<ListItemId, Live> live_;
  QVector<int> heights_;  // measured list rows, 0 for unmeasured
  mutable QVector<qreal> offsets_;
  mutable bool offsetsDirty_ = true;
  qreal measuredSum_ = 0;
  int measuredCount_ = 0;
  bool placing_ = false;
};

}  // namespace qv
