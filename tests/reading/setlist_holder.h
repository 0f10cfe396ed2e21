#pragma once

// A setlist screen as the play context sees it: rows it can change or
// remove, an open flag, its revision notifier, and the callbacks it gives a
// context, answering by row identity as the detail screen does.

#include "reading/play_context.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace qv::test {

class SetlistHolder : public QObject {
 public:
  // Rows in order; each song row's song is looked up among `songs` by id.
  SetlistHolder(QList<SetlistEntry> rows, QList<Song> songs);

  // A context opened at the row of play position `playIndex`.
  SetlistPlayContext contextAt(int playIndex);

  void setRow(int row, SetlistEntry entry) { rows_[row] = std::move(entry); }
  void removeRow(int row) { rows_[row].reset(); }
  void close() { open_ = false; }

  std::shared_ptr<SetlistRevision> savedRevision = std::make_shared<SetlistRevision>();
  QList<int> indexChanges;

 private:
  QCoro::Task<> save(int playIndex, std::shared_ptr<const SetlistOverridePatch> patch);

  QList<std::optional<SetlistEntry>> rows_;
  QHash<QString, Song> songs_;
  bool open_ = true;
  QList<int> rowIds_;
  std::optional<SetlistPlayContext> built_;
};

}  // namespace qv::test
