/*
 * Filters the desktop's URIs down to local files and hands them on as the pending import.
 */
#include "main/platform/opened_files.h"

#include "import/pending_import_file.h"
#include "main/app_entry.h"

namespace qv {

QList<QUrl> openedFileUrls(const QStringList& uris) {
  QList<QUrl> files;
  for (const QString& text : uris) {
    // Strict parsing rejects malformed text instead of repairing it; a bare path such as
    // /tmp/a.pdf has no file scheme and is dropped too.
    const QUrl uri(text, QUrl::StrictMode);
    if (uri.isValid() && uri.isLocalFile()) files << uri;
  }
  return files;
}

void takeOpenedFiles(const QvHostContext& host) {
  QStringList atStart;
  for (int i = 0; i < host.openedFileCount && host.openedFiles; ++i) {
    atStart << QString::fromUtf8(host.openedFiles[i]);
  }
  // An empty result never overwrites a pending import.
  if (const QList<QUrl> files = openedFileUrls(atStart); !files.isEmpty()) {
    PendingImportFile::instance().setValue(files);
  }
  if (!host.launchLinks) return;
  host.launchLinks->setFilesListener([](const QStringList& uris) {
    const QList<QUrl> files = openedFileUrls(uris);
    if (!files.isEmpty()) PendingImportFile::instance().setValue(files);
  });
}

}  // namespace qv
