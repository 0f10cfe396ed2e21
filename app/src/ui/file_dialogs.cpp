/*
 * Runs the open, save and folder dialogs one at a time and turns a failure into a record, a
 * message and an empty result. The free functions go through guarded, which holds a process-wide
 * flag for the whole operation and calls the facility installed at that moment. The Qt facility
 * opens a QFileDialog, waits for it to finish and, for a save, writes through QSaveFile on a
 * worker. Reading a picked file takes a separate path through readGuarded, which runs a plain
 * function on a worker and leaves the flag alone. Both paths end in reportFailure when something
 * throws.
 */
#include "ui/file_dialogs.h"

#include "analytics/crash_reporting.h"
#include "core/errors.h"
#include "core/process_state.h"
#include "core/worker_run.h"
#include "ui/widgets/validation_feedback.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

const QString kOpenPrefix = u"Couldn't open the file dialog"_s;
const QString kSavePrefix = u"Couldn't save the file"_s;
constexpr qint64 kFirstChunk = 64 * 1024;
constexpr qint64 kCopyChunk = 1024 * 1024;

// Set for the whole of a guarded operation, which includes a save's write and the telling of a
// failure after the dialog has closed. It is a plain bool, so it must stay on the UI thread.
bool inFlight = false;
FileDialogFacility* installedFacility = nullptr;

// Puts both globals back to their starting values. Any further process-wide state added here needs
// a line in it too.
const ProcessStateReset resetFileDialogs([] {
  inFlight = false;
  installedFacility = nullptr;
});

QString failureText(std::exception_ptr error, const QString& prefix) {
  // An exception_ptr can be sorted by type only by rethrowing it. A platform error adds its code,
  // as in "Couldn't save the file (write_failed).", while any other error gives just "Couldn't
  // save the file."
  try {
    std::rethrow_exception(error);
  } catch (const FileDialogPlatformError& e) {
    return prefix + u" ("_s + e.code() + u")."_s;
  } catch (...) {
    return prefix + u"."_s;
  }
}

// Records the failure and tells it while the view is there; a message that
// cannot be shown (no message host) propagates.
void reportFailure(std::exception_ptr error, const QPointer<QWidget>& context, const QString& message) {
  // Recorded before the view is checked, so a failure is not lost when the view has gone in the
  // meantime.
  recordNonFatalError(error, stackTextOf(error));
  if (context) showValidationMessage(context, message);
}

// One dialog at a time: see the header.
template <class T>
QCoro::Task<std::optional<T>> guarded(QPointer<QWidget> context,
                                      std::function<QCoro::Task<std::optional<T>>()> operation, QString prefix) {
  // A refused request gets the same answer as a cancelled dialog, with no message. It leaves
  // before the flag is written, because the flag belongs to the operation still running.
  if (inFlight) co_return std::nullopt;
  inFlight = true;
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    auto running = operation();
    result = co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    inFlight = false;
    co_return result;
  }
  // Showing the message can throw as well. The flag has to be cleared before that error travels
  // on, or each later request would be refused as if a dialog were still open.
  try {
    reportFailure(failure, context, failureText(failure, prefix));
  } catch (...) {
    inFlight = false;
    throw;
  }
  inFlight = false;
  co_return std::nullopt;
}

QString readFailure(const PickedFile& file) { return u"Import failed: Couldn't read \""_s + file.name + u"\"."_s; }

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw StateError(u"The picked file cannot be opened."_s);
  QByteArray bytes = f.readAll();
  // QFile::readAll returns whatever it got before an error, so the error state is what tells a
  // broken read from a short or empty file.
  if (f.error() != QFileDevice::NoError) throw StateError(u"The picked file cannot be read."_s);
  return bytes;
}

bool readFirstChunk(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw StateError(u"The picked file cannot be opened."_s);
  // The bytes are dropped, as the error state alone matters. An empty file yields 0 bytes without
  // an error and so counts as readable. Up to 64 KiB are read because a file can open and still
  // fail on its content.
  f.read(kFirstChunk);
  if (f.error() != QFileDevice::NoError) throw StateError(u"The picked file cannot be read."_s);
  return true;
}

qint64 openedSize(const QString& path) {
  // The file is opened, not just looked up, so that one which cannot be read throws instead of
  // reporting a size.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw StateError(u"The picked file cannot be opened."_s);
  return f.size();
}

// Runs `read` on the picked file's path on a worker; a failure is told
// with the read-failure message and gives none.
template <class T>
QCoro::Task<std::optional<T>> readGuarded(QWidget* context, PickedFile file, T (*read)(const QString& path)) {
  // Taken before the wait, during which the view may be deleted. The raw `context` must not be
  // used after that.
  QPointer<QWidget> view(context);
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    const QString path = file.path;
    // `read` runs off the UI thread with its own copy of the path, so it must not touch widgets or
    // the globals above. What it throws comes back out of the co_await below.
    auto running = runOnWorker([path, read] { return read(path); });
    result = co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  // `result` is still empty here after a failure, so the caller gets none once the message is
  // told.
  if (failure) reportFailure(failure, view, readFailure(file));
  co_return result;
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  // The order matters: open, write everything, then commit. QSaveFile replaces the target only on
  // commit, so a failed open or a short write leaves an existing file as it was.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    throw FileDialogPlatformError(u"write_failed"_s, u"The chosen file cannot be written."_s);
  }
}

void copyAtomically(const QString& sourcePath, const QString& target) {
  // The source is opened first, so an unreadable one fails before anything is created at the
  // target. The error code tells the two sides apart: "read_failed" for the source, "write_failed"
  // for the target.
  QFile in(sourcePath);
  if (!in.open(QIODevice::ReadOnly))
    throw FileDialogPlatformError(u"read_failed"_s, u"The file to save cannot be read."_s);
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    throw FileDialogPlatformError(u"write_failed"_s, u"The chosen file cannot be written."_s);
  // Left uninitialized because just the `got` bytes filled by each read are written out.
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  while (true) {
    const qint64 got = in.read(chunk.data(), chunk.size());
    // A negative count is an error and 0 is the end of the file, so the two must stay separate. A
    // 2.5 MiB source is copied as 1 MiB, 1 MiB and 0.5 MiB, and the next read gives 0 and ends the
    // loop.
    if (got < 0) throw FileDialogPlatformError(u"read_failed"_s, u"The file to save cannot be read."_s);
    if (got == 0) break;
    if (out.write(chunk.constData(), got) != got)
      throw FileDialogPlatformError(u"write_failed"_s, u"The chosen file cannot be written."_s);
  }
  if (!out.commit()) throw FileDialogPlatformError(u"write_failed"_s, u"The chosen file cannot be written."_s);
}

QString filterOf(FileTypeFilter type, const QStringList& extensions) {
  // An empty result means no filter, and pickFile then sets none. Extensions come without their
  // dot: "png" and "jpg" give "Files (*.png *.jpg)".
  if (type == FileTypeFilter::any || extensions.isEmpty()) return {};
  QStringList patterns;
  for (const QString& e : extensions) patterns << u"*."_s + e;
  return u"Files ("_s + patterns.join(u' ') + u")"_s;
}

// Opens `dialog` window-modal and completes with the selection, or none
// when cancelled; the dialog is deleted afterwards.
QCoro::Task<std::optional<QString>> runDialog(QFileDialog* dialog) {
  // The coroutine can resume from inside the dialog's own finished signal, so the dialog is left
  // to the event loop to delete. The owner also covers the paths that leave by an exception.
  std::unique_ptr<QFileDialog, void (*)(QFileDialog*)> owner(dialog, [](QFileDialog* d) { d->deleteLater(); });
  dialog->open();
  auto finished = qCoro(dialog, &QFileDialog::finished);
  const int result = co_await finished;
  const QStringList chosen = dialog->selectedFiles();
  // An accepted dialog with nothing selected is treated like a cancelled one, which also keeps
  // first() off an empty list.
  if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

QFileDialog* newDialog(const QString& title, int options) {
  // The active window becomes the parent, and open() makes the dialog modal to that window.
  auto* dialog = new QFileDialog(QApplication::activeWindow(), title);
  dialog->setOptions(QFileDialog::Options(options));
  return dialog;
}

}  // namespace

QCoro::Task<std::optional<PickedFile>> QtFileDialogFacility::pickFile(QString title, FileTypeFilter type,
                                                                      QStringList allowedExtensions) {
  QFileDialog* dialog = newDialog(title, options_);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  const QString filter = filterOf(type, allowedExtensions);
  if (!filter.isEmpty()) dialog->setNameFilter(filter);
  auto running = runDialog(dialog);
  const std::optional<QString> path = co_await running;
  if (!path) co_return std::nullopt;
  // The shown name is the last part of the path, so "/home/me/a.png" gives "a.png".
  co_return PickedFile{QFileInfo(*path).fileName(), *path};
}

QCoro::Task<std::optional<QString>> QtFileDialogFacility::askSaveLocation(QString title, QString suggestedName) {
  QFileDialog* dialog = newDialog(title, options_);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that does not exist yet, as a new file needs.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(suggestedName);
  auto running = runDialog(dialog);
  std::optional<QString> path = co_await running;
  co_return path;
}

QCoro::Task<std::optional<QString>> QtFileDialogFacility::saveThrough(QString title, QString suggestedName,
                                                                      std::function<void(const QString&)> write) {
  auto asking = askSaveLocation(std::move(title), std::move(suggestedName));
  const std::optional<QString> path = co_await asking;
  if (!path) co_return std::nullopt;
  const QString target = *path;
  // The closure owns the path and the write function while the worker runs. The URI is built after
  // the wait, so a location is returned only once the write has finished, and a failed write
  // throws from the co_await instead.
  auto writing = runOnWorker([target, write = std::move(write)] { write(target); });
  co_await writing;
  co_return QUrl::fromLocalFile(target).toString();
}

QCoro::Task<std::optional<QString>> QtFileDialogFacility::saveFile(QByteArray bytes, QString title,
                                                                   QString suggestedName) {
  // The bytes move into the closure, which keeps them alive while the user is still choosing a
  // place.
  return saveThrough(std::move(title), std::move(suggestedName),
                     [bytes = std::move(bytes)](const QString& target) { writeAtomically(target, bytes); });
}

QCoro::Task<std::optional<QString>> QtFileDialogFacility::saveFileFrom(QString sourcePath, QString title,
                                                                       QString suggestedName) {
  // The source is first opened by the worker, after the user has chosen a place, so it must still
  // exist by then.
  return saveThrough(
      std::move(title), std::move(suggestedName),
      [sourcePath = std::move(sourcePath)](const QString& target) { copyAtomically(sourcePath, target); });
}

QCoro::Task<std::optional<QString>> QtFileDialogFacility::getDirectoryPath(QString title) {
  // ShowDirsOnly is added for this one dialog, and options_ itself stays unchanged.
  QFileDialog* dialog = newDialog(title, options_ | QFileDialog::ShowDirsOnly);
  dialog->setFileMode(QFileDialog::Directory);
  auto running = runDialog(dialog);
  const std::optional<QString> path = co_await running;
  co_return path;
}

FileDialogFacility& fileDialogFacility() {
  static QtFileDialogFacility qt;
  // Looked up on each call, so a replacement counts from the next dialog on. An operation already
  // running keeps the facility it started with, which must outlive it.
  return installedFacility ? *installedFacility : qt;
}

void setFileDialogFacility(FileDialogFacility* facility) { installedFacility = facility; }

bool fileDialogInFlight() { return inFlight; }

QCoro::Task<std::optional<PickedFile>> pickFile(QWidget* context, QString title, FileTypeFilter type,
                                                QStringList allowedExtensions) {
  // The closure holds copies of the arguments and is called inside guarded, so a refused request
  // never reaches the facility.
  auto picking = guarded<PickedFile>(
      context,
      [title, type, allowedExtensions] { return fileDialogFacility().pickFile(title, type, allowedExtensions); },
      kOpenPrefix);
  std::optional<PickedFile> picked = co_await picking;
  co_return picked;
}

QCoro::Task<std::optional<QString>> saveFile(QWidget* context, QByteArray bytes, QString title, QString suggestedName) {
  // QByteArray shares its data between copies, so capturing the bytes and passing them on does not
  // duplicate the buffer.
  auto saving = guarded<QString>(
      context, [bytes, title, suggestedName] { return fileDialogFacility().saveFile(bytes, title, suggestedName); },
      kSavePrefix);
  std::optional<QString> saved = co_await saving;
  co_return saved;
}

QCoro::Task<std::optional<QString>> saveFile(QWidget* context, SaveSourceFile source, QString title,
                                             QString suggestedName) {
  auto saving = guarded<QString>(
      context,
      [path = source.path, title, suggestedName] {
        return fileDialogFacility().saveFileFrom(path, title, suggestedName);
      },
      kSavePrefix);
  std::optional<QString> saved = co_await saving;
  co_return saved;
}

QCoro::Task<bool> exportBytes(QWidget* context, QByteArray bytes, QString title, QString suggestedName) {
  auto saving = saveFile(context, std::move(bytes), std::move(title), std::move(suggestedName));
  const std::optional<QString> saved = co_await saving;
  // False stands for a cancelled dialog, a failed write and a request refused because another was
  // in progress.
  co_return saved.has_value();
}

QCoro::Task<std::optional<QString>> getDirectoryPath(QWidget* context, QString title) {
  auto choosing = guarded<QString>(
      context, [title] { return fileDialogFacility().getDirectoryPath(title); }, kOpenPrefix);
  std::optional<QString> chosen = co_await choosing;
  co_return chosen;
}

QCoro::Task<std::optional<QByteArray>> readPickedFile(QWidget* context, PickedFile file) {
  // An empty file gives an empty array, which is not the same as none.
  QCoro::Task<std::optional<QByteArray>> reading = readGuarded<QByteArray>(context, std::move(file), readAll);
  co_return co_await std::move(reading);
}

QCoro::Task<bool> canReadPickedFile(QWidget* context, PickedFile file) {
  QCoro::Task<std::optional<bool>> probing = readGuarded<bool>(context, std::move(file), readFirstChunk);
  const std::optional<bool> readable = co_await std::move(probing);
  // readFirstChunk either returns true or throws, so a missing value here means the read failed
  // and was already told.
  co_return readable.value_or(false);
}

QCoro::Task<std::optional<qint64>> pickedFileSize(QWidget* context, PickedFile file) {
  QCoro::Task<std::optional<qint64>> sizing = readGuarded<qint64>(context, std::move(file), openedSize);
  co_return co_await std::move(sizing);
}

}  // namespace qv
