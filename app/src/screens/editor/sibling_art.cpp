/*
 * Looks through a chart's folder on a worker for an image with the same stem key and returns its
 * bytes and name. The awaiting coroutine turns an exception into no artwork.
 */
#include "screens/editor/sibling_art.h"

#include "core/worker_run.h"
#include "import/batch_import_scan.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace qv {

namespace {

bool isSiblingArtExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // A name without a dot, or with its last dot in front such as ".png", counts as having no
  // extension.
  if (dot <= 0) return false;
  const QString extension = fileName.mid(dot + 1).toLower();
  return extension == u"jpg" || extension == u"jpeg" || extension == u"png" || extension == u"webp";
}

std::optional<SiblingArt> siblingArtBeside(const QString& chartFilePath) {
  const QFileInfo chart(chartFilePath);
  const QDir folder = chart.absoluteDir();
  if (!folder.exists()) return std::nullopt;
  const QString key = artStemKey(chart.fileName());
  QDirIterator entries(folder.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    const QFileInfo entry = entries.nextFileInfo();
    if (!entry.isFile() || !isSiblingArtExtension(entry.fileName()) || artStemKey(entry.fileName()) != key) continue;
    QFile file(entry.filePath());
    // The first match decides: if it is too large or cannot be opened, the search ends instead of
    // trying another image.
    if (entry.size() > kMaxImportArtBytes || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the cap reveals a file that grew after its size was taken, without reading all
    // of it.
    QByteArray bytes = file.read(kMaxImportArtBytes + 1);
    if (bytes.size() > kMaxImportArtBytes || file.error() != QFileDevice::NoError) return std::nullopt;
    return SiblingArt{std::move(bytes), entry.fileName()};
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<SiblingArt>> findSiblingArt(QString chartFilePath) {
  try {
    auto looking = runOnWorker([chartFilePath] { return siblingArtBeside(chartFilePath); });
    std::optional<SiblingArt> found = co_await looking;
    co_return found;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace qv
