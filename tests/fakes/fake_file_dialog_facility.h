#pragma once

#include "ui/file_dialogs.h"

#include <QFuture>
#include <QPromise>
#include <memory>

namespace qv::test {

// File dialogs on real files: a pick answers `pickPath`, a save writes to
// `savePath`, a folder choice answers `directory`. Each dialog can instead
// be cancelled or fail, and can be held open until the test releases it.
class FakeFileDialogFacility final : public FileDialogFacility {
 public:
  enum class Answer {
    choose,     // the path set below
    cancel,     // none
    fail,       // a FileDialogPlatformError with `failureCode`
    failOther,  // a StateError
  };

  QCoro::Task<std::optional<PickedFile>> pickFile(QString title, FileTypeFilter type,
                                                  QStringList allowedExtensions) override;
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) override;
  // Copies the source file to `savePath`, as the bytes form writes them.
  QCoro::Task<std::optional<QString>> saveFileFrom(QString sourcePath, QString title, QString suggestedName) override;
  QCoro::Task<std::optional<QString>> getDirectoryPath(QString title) override;

  // Ends the dialog held open now.
  void release();
  bool isOpen() const { return open_; }
  // Dialogs opened so far.
  int opened() const { return opened_; }
  QString lastTitle() const { return lastTitle_; }
  // The file name the last save suggested.
  QString lastSuggestedName() const { return lastSuggestedName_; }
  // What the last pick was limited to.
  FileTypeFilter lastFilter() const { return lastFilter_; }
  QStringList lastAllowedExtensions() const { return lastAllowedExtensions_; }
  // The source file the last copying save read; empty for a bytes save.
  QString lastSourcePath() const { return lastSourcePath_; }

  Answer answer = Answer::choose;
  QString failureCode = QStringLiteral("dialog_failed");
  bool holdOpen = false;
  QString pickPath;
  QString savePath;
  QString directory;
  // When set, what a save answers in place of the saved file's URI (a
  // location that is not a local file).
  std::optional<QString> savedLocation;

 private:
  QCoro::Task<> openDialog(const QString& title);

  bool open_ = false;
  int opened_ = 0;
  QString lastTitle_;
  QString lastSuggestedName_;
  FileTypeFilter lastFilter_ = FileTypeFilter::any;
  QStringList lastAllowedExtensions_;
  QString lastSourcePath_;
  std::shared_ptr<QPromise<void>> held_;
};

}  // namespace qv::test
