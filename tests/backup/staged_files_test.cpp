/*
 * Checks the two-step file write: stageFile prepares new content beside the real files, then
 * commitStagedFiles puts it in place or discardStagedFiles drops it. One test stages the same
 * three targets twice, discarding the first batch and committing the second.
 */
#include "backup/staged_files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray read(const QString& path) {
  QFile file(path);
  // The marker text keeps a missing file from comparing equal to an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Covers an existing file to change, one that already has its bytes, and a new one in a folder
// that does not exist yet.
TEST(StagedFiles, TargetsChangeOnlyAtTheCommit_EachReplacedWhole_AndAFileAlreadyRightStays) {
  QTemporaryDir dir;
  const QString old = dir.filePath(u"a.pdf"_s);
  const QString same = dir.filePath(u"same.pdf"_s);
  const QString fresh = dir.filePath(u"b/c.pdf"_s);
  write(old, "old");
  write(same, "same");
  const ino_t sameInode = inodeOf(same);
  const auto stageAll = [&] {
    QList<StagedFile> staged;
    for (const auto& [target, bytes] : {std::pair{old, QByteArray("new")}, std::pair{same, QByteArray("same")},
                                        std::pair{fresh, QByteArray("fresh")}}) {
      // No value means the target already holds these bytes, so three targets give two staged
      // files.
      if (std::optional<StagedFile> file = stageFile(target, bytes)) staged << *file;
    }
    return staged;
  };

  QList<StagedFile> staged = stageAll();
  EXPECT_EQ(staged.size(), 2) << "the file that already holds its bytes is not written again";
  EXPECT_EQ(read(old), "old");
  EXPECT_FALSE(QFile::exists(fresh));
  discardStagedFiles(staged);
  // No staged leftovers remain next to the targets.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"a.pdf"_s, u"same.pdf"_s}));
  EXPECT_TRUE(QDir(dir.filePath(u"b"_s)).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(read(old), "old");

  commitStagedFiles(stageAll());
  EXPECT_EQ(read(old), "new");
  EXPECT_EQ(read(fresh), "fresh");
  EXPECT_EQ(read(same), "same");
  // The same inode shows the file was left alone, not replaced by an equal copy.
  EXPECT_EQ(inodeOf(same), sameInode);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"a.pdf"_s, u"same.pdf"_s}));
  EXPECT_EQ(QDir(dir.filePath(u"b"_s)).entryList(QDir::Files), QStringList{u"c.pdf"_s});
}

}  // namespace
