/*
 * Keeps band logos as PNG files named after a band id and a revision, and deletes those no longer
 * wanted. Lookups and writes check the id, build a key and leave the path or the writing to the
 * base store; writing a published logo then deletes the band's other published files. The
 * clean-ups differ in the pattern for the part after the id and in the name they keep, and meet in
 * removeMatching(), which deletes on a worker.
 */
#include "band/band_logo_file_store.h"

#include "core/ecma_regex.h"
#include "core/file_system.h"
#include "core/log.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace qv {
namespace {

// ECMAScript's pattern characters, escaped so that an id matches only
// itself.
QString escapedForPattern(const QString& text) {
  static const QString special = QStringLiteral("\\^$.*+?()[]{}|/-");
  QString escaped;
  escaped.reserve(text.size() * 2);
  for (const QChar c : text) {
    if (special.contains(c)) escaped += u'\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

// Refuses ".." anywhere, so a..b fails too, while a single dot passes. The range test covers NUL
// and the other control characters below 0x20.
bool isSafeBandLogoId(const QString& bandId) {
  if (bandId.isEmpty() || bandId.contains(QStringLiteral(".."))) return false;
  for (const QChar c : bandId) {
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

namespace detail {

void removeMatchingLogoFiles(const QString& folder, const QString& pattern, const QString& keepName,
                             const LogoFileRemover& remover) {
  const std::filesystem::path root(folder.toStdU16String());
  std::error_code error;
  // exists() gives false for a missing folder and for a failed query alike; error is set only for
  // the second, so a missing folder ends quietly and an unreadable one throws.
  if (!std::filesystem::exists(root, error)) {
    if (error) throw FileSystemError(QStringLiteral("Could not read \"%1\": %2").arg(folder, error.message().c_str()));
    return;
  }
  std::filesystem::directory_iterator entries(root, error);
  if (error) throw FileSystemError(QStringLiteral("Could not list \"%1\": %2").arg(folder, error.message().c_str()));
  const EcmaRegex matcher(pattern);
  for (const std::filesystem::directory_entry& entry : entries) {
    std::error_code statusError;
    // is_regular_file() follows links, so a link to a plain file passes it and needs the second
    // test to be left alone. An entry whose status cannot be read is skipped.
    if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) continue;
    const QString name = QString::fromStdU16String(entry.path().filename().u16string());
    if (name == keepName || !matcher.hasMatch(name)) continue;
    // A file that will not go is left for the next clean-up.
    (void)remover(joinPath(folder, name));
  }
}

}  // namespace detail

BandLogoFileStore::BandLogoFileStore() : SongScopedFileStore(QStringLiteral("band_logo"), QStringLiteral("png")) {}

QString BandLogoFileStore::localKey(const QString& bandId, qint64 revision) {
  return bandId + QStringLiteral("-local-") + QString::number(revision);
}

QString BandLogoFileStore::publishedKey(const QString& bandId, qint64 revision) {
  return bandId + u'-' + QString::number(revision);
}

QCoro::Task<> BandLogoFileStore::upsertRow(const QueryExecutor&, qint64, QString, QString) const { co_return; }

// The id comes beside the key only to be checked. A failure to resolve the path counts as a
// missing file.
QCoro::Task<std::optional<QString>> BandLogoFileStore::existing(QString bandId, QString key) const {
  if (!isSafeBandLogoId(bandId)) co_return std::nullopt;
  QString path;
  try {
    auto resolving = fileFor(key);
    path = co_await resolving;
  } catch (...) {
    co_return std::nullopt;
  }
  auto probing = runOnWorker([path] { return QFileInfo(path).isFile(); });
  const bool present = co_await probing;
  if (!present) co_return std::nullopt;
  co_return path;
}

QCoro::Task<std::optional<QString>> BandLogoFileStore::localLogoFile(QString bandId, qint64 revision) const {
  if (revision < 1) co_return std::nullopt;
  // The copy lives in this coroutine's frame, so the call on it keeps a valid object even if the
  // original store is destroyed during the wait.
  const BandLogoFileStore self = *this;
  auto finding = self.existing(bandId, localKey(bandId, revision));
  co_return co_await finding;
}

QCoro::Task<std::optional<QString>> BandLogoFileStore::logoFile(QString bandId, qint64 revision) const {
  if (revision < 1) co_return std::nullopt;
  const BandLogoFileStore self = *this;
  auto finding = self.existing(bandId, publishedKey(bandId, revision));
  co_return co_await finding;
}

// A bad id throws inside the coroutine, so the caller meets the exception on awaiting the task.
// Older pending files stay until removeLocalFiles().
QCoro::Task<QString> BandLogoFileStore::writeLocalLogo(QString bandId, qint64 revision, QByteArray png) const {
  if (!isSafeBandLogoId(bandId)) throw ArgumentError(QStringLiteral("Not a band id for a logo file"));
  const BandLogoFileStore self = *this;
  auto writing = self.writeFile(std::move(png), localKey(bandId, revision), true);
  const WrittenFile file = co_await writing;
  co_return file.path;
}

QCoro::Task<QString> BandLogoFileStore::writeLogo(QString bandId, qint64 revision, QByteArray png) const {
  if (!isSafeBandLogoId(bandId)) throw ArgumentError(QStringLiteral("Not a band id for a logo file"));
  const BandLogoFileStore self = *this;
  auto writing = self.writeFile(std::move(png), publishedKey(bandId, revision), true);
  const WrittenFile file = co_await writing;
  // Runs only after the new file is written, so a failed write leaves the older logos in place.
  // Writing revision 5 of b1 deletes b1-4.png here but keeps b1-5.png and b1-local-2.png.
  auto cleaning = self.removeBandFiles(bandId, revision);
  co_await cleaning;
  co_return file.path;
}

QCoro::Task<> BandLogoFileStore::removeBandFiles(QString bandId, std::optional<qint64> keepRevision) const {
  const BandLogoFileStore self = *this;
  auto removing =
      self.removeMatching(bandId, QStringLiteral("[0-9]+"),
                          keepRevision ? QString::number(*keepRevision) + QStringLiteral(".png") : QString());
  co_await removing;
}

QCoro::Task<> BandLogoFileStore::removeLocalFiles(QString bandId, qint64 keepRevision) const {
  const BandLogoFileStore self = *this;
  auto removing =
      self.removeMatching(bandId, QStringLiteral("local-[0-9]+"),
                          QStringLiteral("local-") + QString::number(keepRevision) + QStringLiteral(".png"));
  co_await removing;
}

// The optional group lets one pass take both b1-3.png and b1-local-3.png.
QCoro::Task<> BandLogoFileStore::removeAllBandFiles(QString bandId) const {
  const BandLogoFileStore self = *this;
  auto removing = self.removeMatching(bandId, QStringLiteral("(local-)?[0-9]+"), QString());
  co_await removing;
}

// `keepName` is what follows "<band id>-" in the name of the file to keep,
// empty for none.
QCoro::Task<> BandLogoFileStore::removeMatching(QString bandId, QString revisionPattern, QString keepName) const {
  if (!isSafeBandLogoId(bandId)) co_return;
  try {
    // The folder is the parent of any key's file.
    auto resolving = fileFor(QStringLiteral("_"));
    const QString folder = QFileInfo(co_await resolving).absolutePath();
    // Id a.b with [0-9]+ gives ^a\.b-[0-9]+\.png$, which takes a.b-3.png but neither axb-3.png, as
    // the dot is escaped, nor a.b-local-3.png, as digits must follow the id.
    const QString pattern = u'^' + escapedForPattern(bandId) + u'-' + revisionPattern + QStringLiteral("\\.png$");
    const QString kept = keepName.isEmpty() ? QString() : bandId + u'-' + keepName;
    auto removing = runOnWorker([folder, pattern, kept] {
      detail::removeMatchingLogoFiles(folder, pattern, kept, [](const QString& path) { return QFile::remove(path); });
    });
    co_await removing;
  } catch (...) {
    // Swallowed because writeLogo() awaits a clean-up when its file is already written; an
    // exception here would turn that finished write into a failure.
    debugLog(QStringLiteral("Band logo cleanup failed: ") + describeException(std::current_exception()));
  }
}

const BandLogoFileStore& bandLogoFileStore() {
  static const BandLogoFileStore store;
  return store;
}

}  // namespace qv
