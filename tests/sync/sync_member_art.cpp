/*
 * Runs the real artwork sync for one member of a sync test and reads back what it stored.
 * MemberArt::start builds separate transports for fetching and publishing, and only the publishing
 * one can be stopped between the upload and the revision write. Hooks on the song sync store then
 * drive the work: a changed artwork revision leads to a fetch, synced songs lead to a flush.
 * attach relies on the repositories that start remembers, so start comes first. The state reader
 * and the orphan sweep are free functions that work on whatever database and repositories they are
 * given.
 */
#include "sync/sync_member_art.h"

#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "art/storage/storage_rest_client.h"
#include "art/sync/cloud_song_art_sync.h"
#include "art/sync/rest_revisioned_blob_transport.h"
#include "art/sync/revisioned_blob_target.h"
#include "auth/auth_service.h"
#include "core/background_task.h"
#include "core/first_value.h"
#include "db/app_database.h"
#include "keyboard/one_shot_timers.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_sync_store.h"
#include "sync/firestore_v1/firestore_cloud_documents.h"
#include "sync/firestore_v1/firestore_grpc_client.h"

#include <qcoro/qcorotimer.h>
#include <QFile>
#include <chrono>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// The network transport, telling when an upload landed and, when asked,
// never flipping the revision after it.
class HeldFlipTransport final : public RevisionedBlobTransport {
 public:
  HeldFlipTransport(std::shared_ptr<RevisionedBlobTransport> inner, bool hold, std::function<void(const ValueMap&)> say)
      : inner_(std::move(inner)), hold_(hold), say_(std::move(say)) {}

  QCoro::Task<std::optional<qint64>> readRevision(RevisionedBlobTarget target) override {
    return inner_->readRevision(std::move(target));
  }
  // While held, the new bytes are already uploaded but the revision has not been written, which is
  // the half-finished state a test wants to interrupt.
  QCoro::Task<> writeRevision(RevisionedBlobTarget target, qint64 revision) override {
    if (hold_) {
      // Held until the test kills the process.
      QTimer never;
      // The timer lives in the coroutine's frame and fires once. The wait is an hour rather than
      // endless: after that the write below would go ahead, so the test has to end the process
      // sooner.
      never.setSingleShot(true);
      never.start(std::chrono::hours(1));
      co_await never;
    }
    auto writing = inner_->writeRevision(std::move(target), revision);
    co_await std::move(writing);
  }
  QCoro::Task<std::optional<QByteArray>> getBytes(RevisionedBlobTarget target, qint64 revision) override {
    return inner_->getBytes(std::move(target), revision);
  }
  QCoro::Task<> putBytes(RevisionedBlobTarget target, qint64 revision, QByteArray bytes) override {
    auto putting = inner_->putBytes(std::move(target), revision, std::move(bytes));
    co_await std::move(putting);
    // Reached only when the upload has finished. An upload that throws leaves at the await above,
    // so no event is sent for it.
    say_({{u"event"_s, Value(u"art-uploaded"_s)}, {u"revision"_s, Value(revision)}});
  }
  QCoro::Task<> deleteObject(RevisionedBlobTarget target, qint64 revision) override {
    return inner_->deleteObject(std::move(target), revision);
  }

 private:
  std::shared_ptr<RevisionedBlobTransport> inner_;
  bool hold_;
  std::function<void(const ValueMap&)> say_;
};

// Taking the pointer by value keeps the sync alive across both waits. The flush has to finish
// before the fetch begins, and if it throws, the fetch is not run.
QCoro::Task<> flushThenFetch(std::shared_ptr<SongArtSync> sync) {
  QCoro::Task<> flushing = sync->flushPending();
  co_await std::move(flushing);
  QCoro::Task<> fetching = sync->fetchOwed();
  co_await std::move(fetching);
}

// A missing column and a stored null both become an empty Value, which keeps "no revision"
// distinct from revision 0.
Value revisionOf(const ResultRow& row, const QString& column) {
  const SqlValue* value = row.get(column);
  return value && !value->isNull() ? Value(value->toInt()) : Value();
}

}  // namespace

MemberArt::MemberArt(Setup setup) : setup_(std::move(setup)) {}

MemberArt::~MemberArt() {
  // Null when start never ran. The hooks hold their own shared pointers to the sync, so dropping
  // this one would not be enough to end it.
  if (sync_) sync_->dispose();
}

void MemberArt::start(AppDatabase& database, DriftRepositories& repositories,
                      std::shared_ptr<FirestoreGrpcClient> documents, std::shared_ptr<AuthService> auth, QString uid) {
  // Kept as a plain pointer and used by attach, so the repositories must outlive every attach.
  repositories_ = &repositories;
  // Each call builds its own storage client and transport chain. The lambda captures by reference
  // and is used only inside start, where those references are still valid.
  const auto transport = [&](bool hold) {
    auto storage = std::make_shared<StorageRestClient>(
        setup_.bucket, StorageRestOptions{.baseUrl = setup_.storageBaseUrl}, systemTimers());
    auto network = std::make_shared<RestRevisionedBlobTransport>(
        RestRevisionedBlobTransport::Parts{storage, std::make_shared<FirestoreCloudDocuments>(documents), auth, {}},
        systemTimers());
    return std::make_shared<HeldFlipTransport>(std::move(network), hold, setup_.say);
  };
  // The uid is fixed for the member's lifetime, and both the sign-in check and the band gate
  // answer true, so neither of them holds anything back. Fetching is never held; publishing
  // follows setup_.holdFlip.
  sync_ = CloudSongArtSync::create(SongArtSyncInputs{.currentUid = [uid]() -> std::optional<QString> { return uid; },
                                                     .database = &database,
                                                     .fetching = transport(false),
                                                     .signedInNotAnonymous = [] { return true; },
                                                     .artwork = &repositories.songArt(),
                                                     .store = &repositories.songArtStore(),
                                                     .bandGate = [](const QString&) { return true; },
                                                     .publishing = transport(setup_.holdFlip)});
  sync_->bindLocalChanges();
  // A local copy for the lambdas, so that they share ownership of the sync instead of reaching
  // through this object.
  std::shared_ptr<SongArtSync> sync = sync_;
  DriftSongSyncStore& songSync = repositories.songSync();
  songSync.onArtRevChanged.set(&owner_, u"Owed artwork fetch"_s, [sync] { return sync->fetchOwed(); });
  songSync.onSongsSynced.set(&owner_, u"Pending artwork flush"_s, [sync] { return sync->flushPending(); });
  // Does one round without waiting for either hook to fire. start returns without awaiting the
  // outcome.
  runDetached(&owner_, u"Artwork sync at start"_s, flushThenFetch(sync));
}

// Completes with the store's attach. Publishing is up to the sync and is not awaited here, so a
// test that needs the upload should wait for the art-uploaded event.
QCoro::Task<> MemberArt::attach(QString songId, QByteArray bytes) {
  auto attaching = repositories_->songArtStore().attach(std::move(bytes), u"cover.jpg"_s, songId);
  co_await std::move(attaching);
}

// The coroutine keeps references, so the database and repositories must live until the task is
// done.
QCoro::Task<ValueMap> memberArtState(AppDatabase& database, DriftRepositories& repositories, QString songId) {
  auto reading = database.select(u"SELECT synced_art_rev, publishing_art_rev FROM song_art WHERE song_id = ?"_s,
                                 {SqlValue(songId)});
  const QList<ResultRow> rows = co_await std::move(reading);
  // A song without an artwork row gives an empty map, unlike a row whose revisions are null, which
  // still has all three keys.
  if (rows.isEmpty()) co_return ValueMap{};
  auto pathing = repositories.songArtStore().fileFor(songId);
  const QString path = co_await std::move(pathing);
  QFile file(path);
  // A file that cannot be opened yields empty bytes instead of an error, so the revisions are
  // still reported. The bytes go out as base64 because the map carries them as text.
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  co_return ValueMap{{u"synced"_s, revisionOf(rows.front(), u"synced_art_rev"_s)},
                     {u"publishing"_s, revisionOf(rows.front(), u"publishing_art_rev"_s)},
                     {u"bytes"_s, Value(QString::fromLatin1(bytes.toBase64()))}};
}

QCoro::Task<qint64> sweepOrphanArt(DriftRepositories& repositories) {
  // Takes the first answer of a watch as a snapshot and lets it go. The ids are complete before
  // the deletion starts, and the store's result is passed on to the caller.
  auto reading = firstValueOf(repositories.songArt().watchAllSongIds());
  const QSet<QString> illustrated = co_await std::move(reading);
  auto sweeping = repositories.songArtStore().deleteOrphanFiles(illustrated);
  co_return co_await std::move(sweeping);
}

}  // namespace qv::test
