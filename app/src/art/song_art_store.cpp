#include "art/song_art_store.h"

#include "art/song_art_repository.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "core/process_state.h"

namespace qv {
namespace {

struct KnownDirectory {
  std::optional<QString> path;
  bool resolving = false;
};

KnownDirectory& knownDirectory() {
  static KnownDirectory known;
  return known;
}

void resetKnownDirectoryForTesting() { knownDirectory() = KnownDirectory(); }
const ProcessStateReset kResetAfterEachTest(&resetKnownDirectoryForTesting);

QCoro::Task<> rememberDirectory() {
  auto knowing = SongArtStore::knowFolder();
  co_await knowing;
  knownDirectory().resolving = false;
}

}  // namespace

SongArtStore::SongArtStore(std::shared_ptr<DriftSongArtRepository> repository)
    : SongScopedFileStore(QStringLiteral("song_art"), QStringLiteral("jpg")), repository_(std::move(repository)) {}

bool SongArtStore::folderKnown() { return knownDirectory().path.has_value(); }

QCoro::Task<bool> SongArtStore::knowFolder() {
  try {
    auto resolving = SongScopedFileStore::directory();
    const QString path = co_await resolving;
    knownDirectory().path = path;
  } catch (...) {
    // Asked again by the next call.
  }
  co_return folderKnown();
}

std::optional<QString> SongArtStore::cachedFileFor(const QString& songId) const {
  KnownDirectory& known = knownDirectory();
  if (!known.path && !known.resolving) {
    known.resolving = true;
    runDetached(QStringLiteral("Artwork folder lookup"), rememberDirectory());
  }
  // The lookup answers at once when the data directory was resolved before:
  // giving none then would leave the caller waiting for a folder already known.
  if (!known.path) return std::nullopt;
  try {
    return fileIn(*known.path, songId);
  } catch (const ArgumentError&) {
    return std::nullopt;
  }
}

}  // namespace qv
