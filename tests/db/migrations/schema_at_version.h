#pragma once

// A library database file as an older version of the application left it,
// written with raw SQL: the current declarations minus what the upgrade
// steps above that version add. Kept apart from the ladder on purpose: its
// list of additions is written from the schema history, so a step the
// ladder forgets shows up as a difference.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace qv::test {

struct SchemaAtVersionOptions {
  // "table.column" of columns the file already holds although a later step
  // adds them (an "add if missing" column, or what a failed earlier attempt
  // left behind).
  QStringList heldColumns{};
  // The notes index although the version is below 8.
  bool withIndex = false;
  // The retired table learn_statuses although the version is 10 or above.
  bool withLearnStatuses = false;
  // Statements run once the schema stands (rows to seed).
  QStringList seed{};
};

// Writes a new file at `path` in the schema of `version` (1 to 25), seeds it
// and sets user_version. Throws std::runtime_error on any SQLite failure.
void schemaAtVersion(const QString& path, int version, const SchemaAtVersionOptions& options = {});

// A plain SQLite connection of the test process, for looking at a file
// while no database holds it open. Values come back as text ("NULL").
class RawFile {
 public:
  explicit RawFile(const QString& path);
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  // Runs `sql` (one or more statements); throws std::runtime_error on failure.
  void exec(const QString& sql);
  // Each row of `sql` as its values joined by "|".
  QStringList rows(const QString& sql);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qv::test
