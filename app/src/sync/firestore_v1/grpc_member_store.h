#pragma once

#include "auth/auth_service.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/remote/remote_entity_store.h"

namespace qv {

// A band's member roster (bands/<band id>/members/<uid>) over the shared
// Firestore client. Every batch yields the whole roster.
class GrpcMemberStore final : public RemoteMemberStore {
 public:
  explicit GrpcMemberStore(std::shared_ptr<AuthService> auth);
  explicit GrpcMemberStore(std::shared_ptr<FirestoreGrpcClient> client);

  // A "joinedAt" or "lastSyncedAt" that is no timestamp fails the stream
  // with a StateError instead of a roster.
  Stream<QList<BandMemberInfo>> watchMembers(QString bandId) override;
  QCoro::Task<> removeMember(QString bandId, QString uid) override;
  QCoro::Task<> updateRole(QString bandId, QString role, QString uid) override;
  QCoro::Task<> updateDisplayName(QString bandId, QString displayName, QString uid) override;
  QCoro::Task<> markSynced(QString bandId, QString uid) override;

 private:
  QString memberName(const QString& bandId, const QString& uid) const;
  QCoro::Task<> update(QString bandId, QString uid, RemoteFieldMap fields, QStringList serverTimestampFields);

  std::shared_ptr<FirestoreGrpcClient> client_;
};

}  // namespace qv
