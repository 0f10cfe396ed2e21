/*
 * Turns one watch over the live artwork rows into a notifier per song. Each value from the watch
 * replaces the stored snapshot and is pushed to the notifiers made so far, while later ones start
 * from that snapshot. A shared flag, lowered on disposal, keeps late work from reaching the
 * service.
 */
#include "art/watched_song_art_service.h"

#include "art/song_art_repository.h"
#include "core/background_task.h"
#include "db/exit_guard.h"

namespace qv {
namespace {

std::optional<SongArtVersion> versionOf(const QHash<QString, SongArtRef>& live, const QString& songId) {
  const auto at = live.constFind(songId);
  if (at == live.constEnd()) return std::nullopt;
  return SongArtVersion{at->byteSize, at->updatedAt};
}

QCoro::Task<> announceFolder(std::shared_ptr<bool> alive, std::function<void()> announce) {
  auto knowing = SongArtStore::knowFolder();
  const bool known = co_await knowing;
  // The flag is shared because the lookup can finish after the service is gone; it must be tested
  // before the callback, which uses the service.
  if (known && *alive) announce();
}

}  // namespace

WatchedSongArtService::WatchedSongArtService(std::shared_ptr<DriftSongArtRepository> repository)
    : store_(repository), alive_(std::make_shared<bool>(true)) {
  subscription_ = repository->watchAll().listen(Observer<QHash<QString, SongArtRef>>{
      [this](const QHash<QString, SongArtRef>& live) { apply(live); },
      [](std::exception_ptr error) { reportWatchStreamError(error); },
      {},
  });
  runDetached(QStringLiteral("Artwork folder lookup"), announceFolder(alive_, [this] {
                for (SongArtVersionNotifier* notifier : std::as_const(versions_)) {
                  // The version itself is unchanged, so the signal is emitted directly; setValue
                  // would stay silent.
                  if (notifier->value()) Q_EMIT notifier->changed();
                }
              }));
}

WatchedSongArtService::~WatchedSongArtService() { dispose(); }

void WatchedSongArtService::dispose() {
  *alive_ = false;
  subscription_.cancel();
  for (SongArtVersionNotifier* notifier : std::as_const(versions_))
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
}

SongArtVersionNotifier& WatchedSongArtService::versionFor(const QString& songId) {
  // A reference into the hash: a first ask inserts a null pointer, which is then filled in place.
  SongArtVersionNotifier*& notifier = versions_[songId];
  if (!notifier) {
    notifier = new SongArtVersionNotifier(&owner_);
    notifier->setValue(versionOf(latest_, songId));
  }
  return *notifier;
}

void WatchedSongArtService::apply(const QHash<QString, SongArtRef>& live) {
  if (!*alive_) return;
  latest_ = live;
  // A song missing from the new rows is set to none, so views learn of a removed artwork.
  for (auto at = versions_.constBegin(); at != versions_.constEnd(); ++at)
    at.value()->setValue(versionOf(live, at.key()));
}

}  // namespace qv
