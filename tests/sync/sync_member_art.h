#pragma once

#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {
class AppDatabase;
class AuthService;
class DriftRepositories;
class FirestoreGrpcClient;
class SongArtSync;
}  // namespace qv

namespace qv::test {

// A member's song artwork sync, as the program runs it: the band's song
// documents through the member's document client, the objects through the
// test's loopback storage. With `holdFlip` the first publish stops for good
// after its upload, before the song document names the new revision, and
// says {"event": "art-uploaded", "revision": P}: the moment a kill tests.
class MemberArt {
 public:
  struct Setup {
    QString storageBaseUrl;
    QString bucket;
    bool holdFlip = false;
    std::function<void(const ValueMap&)> say;
  };
  explicit MemberArt(Setup setup);
  ~MemberArt();

  // Binds the sync to the song engine's hooks and runs a flush, then a fetch.
  void start(AppDatabase& database, DriftRepositories& repositories, std::shared_ptr<FirestoreGrpcClient> documents,
             std::shared_ptr<AuthService> auth, QString uid);
  // Attaches `bytes` to the song as the editor does.
  QCoro::Task<> attach(QString songId, QByteArray bytes);

 private:
  Setup setup_;
  QObject owner_;
  DriftRepositories* repositories_ = nullptr;
  std::shared_ptr<SongArtSync> sync_;
};

// {"synced": N or null, "publishing": P or null, "bytes": the file's bytes
// in base64} of the song's artwork; {} without a row.
QCoro::Task<ValueMap> memberArtState(AppDatabase& database, DriftRepositories& repositories, QString songId);

// The start-up maintenance's sweep of artwork files without a row: how many
// went.
QCoro::Task<qint64> sweepOrphanArt(DriftRepositories& repositories);

}  // namespace qv::test
