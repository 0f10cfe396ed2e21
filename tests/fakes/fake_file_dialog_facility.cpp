/*
 * Plays file dialogs by noting the arguments, passing through openDialog(), and then doing real
 * file work on the configured paths. openDialog() is the shared step: it counts the dialog, waits
 * while held, and throws for the failing answers. Cancelling is left to each caller, which checks
 * for it once openDialog() returns, before any file is touched.
 */
#include "fakes/fake_file_dialog_facility.h"

#include "core/errors.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace qv::test {

QCoro::Task<> FakeFileDialogFacility::openDialog(const QString& title) {
  ++opened_;
  open_ = true;
  lastTitle_ = title;
  if (holdOpen) {
    held_ = std::make_shared<QPromise<void>>();
    held_->start();
    // The future is taken before waiting, because release() moves the promise out of `held_`.
    QFuture<void> releasing = held_->future();
    co_await releasing;
  }
  // Cleared before the switch, so a dialog that fails also counts as closed. `answer` is read only
  // now, so a test can still change it while the dialog is held.
  open_ = false;
  switch (answer) {
    case Answer::fail: throw FileDialogPlatformError(failureCode, QStringLiteral("The dialog failed."));
    case Answer::failOther: throw StateError(QStringLiteral("Something else failed."));
    case Answer::choose:
    case Answer::cancel: break;
  }
}

void FakeFileDialogFacility::release() {
  if (!held_) return;
  // `held_` is emptied before the promise finishes, so a second release() does nothing and a
  // dialog opened later can store its own promise.
  auto held = std::move(held_);
  held->finish();
}

QCoro::Task<std::optional<PickedFile>> FakeFileDialogFacility::pickFile(QString title, FileTypeFilter type,
                                                                        QStringList allowedExtensions) {
  // Noted before the dialog opens, so a test can read them while it is held and after a cancel or
  // failure.
  lastFilter_ = type;
  lastAllowedExtensions_ = allowedExtensions;
  auto opening = openDialog(title);
  co_await opening;
  if (answer == Answer::cancel) co_return std::nullopt;
  co_return PickedFile{QFileInfo(pickPath).fileName(), pickPath};
}

QCoro::Task<std::optional<QString>> FakeFileDialogFacility::saveFile(QByteArray bytes, QString title,
                                                                     QString suggestedName) {
  lastSuggestedName_ = suggestedName;
  lastSourcePath_.clear();
  auto opening = openDialog(title);
  co_await opening;
  if (answer == Answer::cancel) co_return std::nullopt;
  QSaveFile out(savePath);
  // QSaveFile replaces the target only on commit(), so a failed open or short write leaves an
  // existing file at `savePath` as it was.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    throw FileDialogPlatformError(QStringLiteral("write_failed"), QStringLiteral("The chosen file cannot be written."));
  }
  co_return savedLocation.value_or(QUrl::fromLocalFile(savePath).toString());
}

QCoro::Task<std::optional<QString>> FakeFileDialogFacility::saveFileFrom(QString sourcePath, QString title,
                                                                         QString suggestedName) {
  lastSuggestedName_ = suggestedName;
  lastSourcePath_ = sourcePath;
  auto opening = openDialog(title);
  co_await opening;
  if (answer == Answer::cancel) co_return std::nullopt;
  QFile in(sourcePath);
  QSaveFile out(savePath);
  // The source is opened first, so an unreadable one fails before the target is opened. A write
  // that differs from the source's size is an error too.
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() ||
      !out.commit()) {
    throw FileDialogPlatformError(QStringLiteral("write_failed"), QStringLiteral("The chosen file cannot be written."));
  }
  co_return savedLocation.value_or(QUrl::fromLocalFile(savePath).toString());
}

QCoro::Task<std::optional<QString>> FakeFileDialogFacility::getDirectoryPath(QString title) {
  auto opening = openDialog(title);
  co_await opening;
  if (answer == Answer::cancel) co_return std::nullopt;
  co_return directory;
}

}  // namespace qv::test
