#pragma once

// The middle step of a batch import: every scanned chart file with what it
// would become. The user searches the list, chooses the files, decides for
// each title already in the library whether it comes in as a new song or
// replaces the library song in place and, for a numbered folder, whether a
// setlist in file order is made; the dialog then runs the commit in place,
// following its progress on the confirm button, and closes with its
// result.
//
// States: choosing --confirm--> importing --commit ends--> closed. While
// importing no choice can change and the dialog cannot be closed.
//
// Thread: the UI thread.

#include "import/batch_import_commit.h"
#include "import/batch_import_scan.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// Runs the commit of the chosen rows: the indices to import, those of them
// to replace in place, the setlist's name (none: no setlist) and the
// progress callback (done, total).
using BatchImportCommitAction = std::function<QCoro::Task<BatchImportCommitResult>(
    QSet<int> chosen, QSet<int> replace, std::optional<QString> setlistName,
    std::function<void(int done, int total)> onProgress)>;

struct BatchImportReviewInputs {
  QString bandName{};
  QList<BatchImportRow> rows{};
  BatchImportCommitAction commit{};
  // None: no setlist is offered.
  std::optional<QString> suggestedSetlistName{};
};

// The choices of the review, apart from its views. Indices are into the
// rows, which must outlive the choices.
class BatchImportChoices {
 public:
  explicit BatchImportChoices(const QList<BatchImportRow>& rows);

  const QSet<int>& checked() const { return checked_; }
  const QSet<int>& replace() const { return replace_; }
  bool isChecked(int index) const { return checked_.contains(index); }
  bool isReplaced(int index) const { return replace_.contains(index); }
  bool anyReplaceable() const { return anyReplaceable_; }
  bool canCheck(int index) const;

  // Ignored for an unreadable row: a checked row is unchecked and loses its
  // Replace mark, an unchecked one is checked as New.
  void toggle(int index);
  // Library duplicates only: Replace marks and checks the row; New drops
  // the mark and leaves the check.
  void setReplace(int index, bool replace);
  void replaceAllDuplicates();
  // Checks every checkable row of `visible`; unchecks nothing.
  void checkAll(const QList<int>& visible);

  // With nothing checked only a setlist of duplicates can be made; a
  // setlist needs a name that is not blank.
  bool canConfirm(bool createSetlist, const QString& setlistName) const;
  // The Replace marks of checked rows.
  QSet<int> checkedReplace() const;

 private:
  const QList<BatchImportRow>& rows_;
  QSet<int> checked_;
  QSet<int> replace_;
  bool anyReplaceable_ = false;
  bool anyDuplicate_ = false;
};

// '12 new · 3 already in library · 1 unreadable': the new rows always, the
// other kinds only when there are some.
QString batchImportCountsLine(const QList<BatchImportRow>& rows);
// "Import 1 song", "Import 12 songs".
QString batchImportConfirmLabel(int checked);
// What a row's text is searched in: title, artist and file name, lower
// case.
QString batchImportRowSearchText(const BatchImportRow& row);

// Opens the review over `context` and completes with the commit's result,
// or none when it was closed without importing (or its window went). A
// failure of the commit as a whole closes the dialog and fails the task
// with that error; nothing was written then.
QCoro::Task<std::optional<BatchImportCommitResult>> showBatchImportReviewDialog(QWidget* context,
                                                                                BatchImportReviewInputs inputs);

}  // namespace qv
