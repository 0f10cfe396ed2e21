#pragma once

// One scanned file in the batch import review: its check, title and artist
// with the format pill, the file name, the status line of a duplicate or an
// unreadable file, and for a title already in the library the New or
// Replace toggle; in the library rows' highlight frame.
//
// Thread: the UI thread.

#include "import/batch_import_scan.h"
#include "ui/library/library_row_highlight.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace qv {

class FlatToggle;

// Duplicates' status line.
inline constexpr QRgb kBatchImportDuplicateAmber = 0xFFFFB300;

struct BatchImportReviewRowState {
  bool checked = false;
  bool replace = false;
  bool highlighted = false;
  // False while the import runs: nothing reacts.
  bool interactive = true;
};

struct BatchImportReviewRowActions {
  // A tap on the row or its check (checkable rows only).
  std::function<void()> onTap;
  std::function<void(bool replace)> onReplaceChanged;
  // False: the row's toggle is no Tab stop (the list leaves the Tab order).
  bool inTabOrder = true;
};

// The status line of `row`, or none for a new song.
std::optional<QString> batchImportRowStatus(const BatchImportRow& row);
// "Title · Artist", the artist left out when empty.
QString batchImportRowHeadline(const BatchImportRow& row);

class BatchImportReviewRow final : public LibraryRowHighlight {
  Q_OBJECT
 public:
  BatchImportReviewRow(const BatchImportRow& row, int rowIndex, BatchImportReviewRowState state,
                       BatchImportReviewRowActions actions, QWidget* parent = nullptr);

  int rowIndex() const { return rowIndex_; }
  void setState(BatchImportReviewRowState state);
  const BatchImportReviewRowState& state() const { return state_; }
  QCheckBox* checkBox() const { return check_; }
  // Null unless the row is a library duplicate.
  FlatToggle* replaceToggle() const { return toggle_; }
  // Null for a new song.
  QLabel* statusLabel() const { return status_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int rowIndex_;
  bool checkable_;
  BatchImportReviewRowState state_;
  BatchImportReviewRowActions actions_;
  QCheckBox* check_ = nullptr;
  FlatToggle* toggle_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace qv
