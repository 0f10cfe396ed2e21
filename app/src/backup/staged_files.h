#pragma once

// Many files replaced together, each whole: written aside unflushed, then
// made durable at once and renamed over their targets, so that after a
// crash or a power loss every target is its old file or its complete new
// one, as with a flush per file, at the cost of one flush for them all.
// Worker of the global pool (never the UI thread).

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// A file written beside its target, not yet in place.
struct StagedFile {
  QString staged;
  QString target;
};

// Writes `bytes` to a new file in the folder of `target` (the folder made);
// none when the target already holds exactly `bytes`. Throws
// FileSystemError; nothing is left behind then.
std::optional<StagedFile> stageFile(const QString& target, const QByteArray& bytes);

// Flushes every staged file to disk, renames each over its target, then
// flushes the folders that changed. A file that cannot be flushed or
// renamed is removed and its target left as it was.
void commitStagedFiles(const QList<StagedFile>& files);

// Removes the staged files; their targets stay as they were.
void discardStagedFiles(const QList<StagedFile>& files);

}  // namespace qv
