#include "band/band_logo_file_store.h"

#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>

namespace qv {

BandLogoFileStore::BandLogoFileStore() : SongScopedFileStore(QStringLiteral("band_logo"), QStringLiteral("png")) {}

QString BandLogoFileStore::localKey(const QString& bandId, qint64 revision) {
  return bandId + QStringLiteral("-local-") + QString::number(revision);
}

QCoro::Task<std::optional<QString>> BandLogoFileStore::localLogoFile(QString bandId, qint64 revision) const {
  if (revision < 1) co_return std::nullopt;
  QString path;
  try {
    auto resolving = fileFor(localKey(bandId, revision));
    path = co_await resolving;
  } catch (...) {
    co_return std::nullopt;
  }
  auto probing = runOnWorker([path] { return QFileInfo(path).isFile(); });
  const bool present = co_await probing;
  if (!present) co_return std::nullopt;
  co_return path;
}

QCoro::Task<QString> BandLogoFileStore::writeLocalLogo(QString bandId, qint64 revision, QByteArray png) const {
  const BandLogoFileStore self = *this;
  auto writing = self.writeFile(std::move(png), localKey(bandId, revision), true);
  const WrittenFile file = co_await writing;
  co_return file.path;
}

const BandLogoFileStore& bandLogoFileStore() {
  static const BandLogoFileStore store;
  return store;
}

}  // namespace qv
