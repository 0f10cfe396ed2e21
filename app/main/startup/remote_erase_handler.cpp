/*
 * Makes the handler that erases one song or setlist document from the cloud store. Its calls share
 * one state, which lives as long as the handler or a running erasure holds it. Each call collects
 * the artwork clean-up and the acting user, then passes both to eraseRemoteDoc and returns its
 * outcome.
 */
#include "main/startup/remote_erase_handler.h"

#include "art/sync/song_art_sync.h"
#include "records/local_identity.h"

namespace qv {
namespace {

// What every call of one handler shares: the readers made so far.
struct EraseState {
  std::shared_ptr<AuthService> auth;
  CloudStoreFactories stores;
  std::shared_ptr<SongArtSync> songArtSync;
  std::shared_ptr<ServerDocReader> songs;
  std::shared_ptr<ServerDocReader> setlists;

  ServerDocReader& readerFor(ErasableCollection collection) {
    const bool isSongs = collection == ErasableCollection::Songs;
    // Bound to the member itself, so a reader made here is found again by the next call.
    std::shared_ptr<ServerDocReader>& reader = isSongs ? songs : setlists;
    if (!reader) reader = stores.documentReader(auth, isSongs ? QStringLiteral("songs") : QStringLiteral("setlists"));
    return *reader;
  }
};

QCoro::Task<EraseOutcome> erase(std::shared_ptr<EraseState> state, QString bandId, ErasableCollection collection,
                                QString docId) {
  // Stays empty for a setlist, and for a song when there is no artwork sync.
  std::function<QCoro::Task<>()> cleanup;
  if (collection == ErasableCollection::Songs && state->songArtSync) {
    auto preparing = state->songArtSync->prepareErasureCleanup(bandId, docId);
    cleanup = co_await std::move(preparing);
  }
  ServerDocReader& reader = state->readerFor(collection);
  // Read anew at every call, so an erasure after sign-in does not carry the identity from before
  // it.
  const QString actor = LocalIdentity::instance().updatedBy();
  QCoro::Task<EraseOutcome> erasing = state->stores.eraseRemoteDoc(reader, bandId, docId, cleanup, actor);
  const EraseOutcome outcome = co_await std::move(erasing);
  co_return outcome;
}

}  // namespace

RemoteEraseHandler makeRemoteEraseHandler(std::shared_ptr<AuthService> auth, CloudStoreFactories stores,
                                          std::shared_ptr<SongArtSync> songArtSync) {
  auto state = std::make_shared<EraseState>(
      EraseState{std::move(auth), std::move(stores), std::move(songArtSync), nullptr, nullptr});
  return [state](QString bandId, ErasableCollection collection, QString docId) {
    return erase(state, std::move(bandId), collection, std::move(docId));
  };
}

}  // namespace qv
