#pragma once

// Every file dialog of the application: at most one open at a time, a
// failure told in one message bar and recorded as a non-fatal error, and
// "nothing" instead of a failure, so callers only tell a result from none.
//
// The dialogs come from a FileDialogFacility (QFileDialog in the
// application, a fake in tests). While one is open the process-wide
// in-flight flag is set; the exit observer refuses to close the window
// meanwhile.
//
// Thread: the UI thread. The flag is tested and set without a wait in
// between, so two requests in one loop turn never both open a dialog.
// Reads of picked files and the save's write run on worker threads.

#include "core/coded_error.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// A file the user picked: its name and its path. Its content is read with
// readPickedFile or canReadPickedFile.
struct PickedFile {
  QString name;
  QString path;

  friend bool operator==(const PickedFile&, const PickedFile&) = default;
};

enum class FileTypeFilter {
  any,     // every file
  custom,  // the allowed extensions only
};

// A failure of the dialog facility itself, with its code ("write_failed"
// when the chosen file cannot be written).
class FileDialogPlatformError : public CodedError {
 public:
  using CodedError::CodedError;
};

// The native file dialogs. Each call opens one dialog and completes when
// the user closes it: with the result, or none when they cancel. Failures
// throw (FileDialogPlatformError for the facility's own). UI thread.
class FileDialogFacility {
 public:
  virtual ~FileDialogFacility() = default;
  virtual QCoro::Task<std::optional<PickedFile>> pickFile(QString title, FileTypeFilter type,
                                                          QStringList allowedExtensions) = 0;
  // Asks for the place, writes `bytes` there and gives its file URI.
  virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) = 0;
  // As saveFile, but copies the file at `sourcePath` there, a piece at a
  // time, so that a large file never sits in memory whole.
  virtual QCoro::Task<std::optional<QString>> saveFileFrom(QString sourcePath, QString title,
                                                           QString suggestedName) = 0;
  virtual QCoro::Task<std::optional<QString>> getDirectoryPath(QString title) = 0;
};

// The facility over Qt's QFileDialog, opened window-modal over the active
// window; `options` go to every dialog (tests pass DontUseNativeDialog).
// The save writes through QSaveFile on a worker, so no half file is left.
class QtFileDialogFacility final : public FileDialogFacility {
 public:
  explicit QtFileDialogFacility(int options = 0) : options_(options) {}
  QCoro::Task<std::optional<PickedFile>> pickFile(QString title, FileTypeFilter type,
                                                  QStringList allowedExtensions) override;
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName) override;
  QCoro::Task<std::optional<QString>> saveFileFrom(QString sourcePath, QString title, QString suggestedName) override;
  QCoro::Task<std::optional<QString>> getDirectoryPath(QString title) override;

 private:
  QCoro::Task<std::optional<QString>> askSaveLocation(QString title, QString suggestedName);
  // Asks where, then runs `write` with that path on a worker.
  QCoro::Task<std::optional<QString>> saveThrough(QString title, QString suggestedName,
                                                  std::function<void(const QString&)> write);

  int options_;
};

// The facility the functions below use: the Qt one unless a test put
// another in place (not owned; null puts the Qt one back).
FileDialogFacility& fileDialogFacility();
void setFileDialogFacility(FileDialogFacility* facility);

// True exactly while a dialog opened through these functions is open.
bool fileDialogInFlight();

// Each takes the calling view first: it is used only to show a message,
// and only while it still exists.
QCoro::Task<std::optional<PickedFile>> pickFile(QWidget* context, QString title,
                                                FileTypeFilter type = FileTypeFilter::any,
                                                QStringList allowedExtensions = {});
QCoro::Task<std::optional<QString>> saveFile(QWidget* context, QByteArray bytes, QString title, QString suggestedName);
// The file to save, for the saveFile that copies one instead of bytes.
struct SaveSourceFile {
  QString path;
};
QCoro::Task<std::optional<QString>> saveFile(QWidget* context, SaveSourceFile source, QString title,
                                             QString suggestedName);
// True when saveFile gave a location.
QCoro::Task<bool> exportBytes(QWidget* context, QByteArray bytes, QString title, QString suggestedName);
QCoro::Task<std::optional<QString>> getDirectoryPath(QWidget* context, QString title);

// All bytes of `file`, or none when it cannot be read ("Import failed:
// Couldn't read "<name>"." then shows). Does not touch the in-flight flag.
QCoro::Task<std::optional<QByteArray>> readPickedFile(QWidget* context, PickedFile file);
// Whether the content of `file` can be read (an empty file can); false
// with the same message when not.
QCoro::Task<bool> canReadPickedFile(QWidget* context, PickedFile file);
// The size in bytes of `file`, opened without reading it; none with the
// same message when it cannot be opened.
QCoro::Task<std::optional<qint64>> pickedFileSize(QWidget* context, PickedFile file);

}  // namespace qv
