/*
 * Holds at most one batch of opened file URIs: setValue() replaces a batch nobody has taken yet,
 * and consume() hands the batch over once.
 */
#include "import/pending_import_file.h"

#include "core/process_state.h"

#include <utility>

namespace qv {

PendingImportFile& PendingImportFile::instance() {
  static PendingImportFile holder;
  return holder;
}

void PendingImportFile::setValue(std::optional<QList<QUrl>> uris) {
  value_ = std::move(uris);
  emit changed();
}

std::optional<QList<QUrl>> PendingImportFile::consume() {
  // Emptied before changed() goes out, so a slot reading value() already sees none.
  std::optional<QList<QUrl>> held = std::exchange(value_, std::nullopt);
  if (held) emit changed();
  return held;
}

void PendingImportFile::resetForTesting() { instance().value_.reset(); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kPendingImportFileReset(&PendingImportFile::resetForTesting);

}  // namespace qv
