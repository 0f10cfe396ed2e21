/*
 * Turns the changes of a band's member collection into complete, sorted rosters and writes single
 * member documents. A watch listens to batches, folds each into a roster of raw documents and
 * converts the whole roster anew. The named writes go through update(), which commits to one
 * member's document; a removal commits a delete instead.
 */
#include "sync/firestore_v1/grpc_member_store.h"

#include "sync/firestore_v1/listen_session.h"
#include "sync/remote/member_doc.h"

namespace qv {
namespace {

std::optional<QDateTime> timestampOf(const ValueMap& fields, const QString& key) {
  const Value* value = fields.get(key);
  // An absent field and a stored null both mean that there is no time yet, and neither is an
  // error.
  if (!value || value->isNull()) return std::nullopt;
  return value->toDateTime();  // StateError for any other kind
}

}  // namespace

GrpcMemberStore::GrpcMemberStore(std::shared_ptr<AuthService> auth)
    : GrpcMemberStore(sharedFirestoreGrpcClient(std::move(auth))) {}

GrpcMemberStore::GrpcMemberStore(std::shared_ptr<FirestoreGrpcClient> client) : client_(std::move(client)) {}

QString GrpcMemberStore::memberName(const QString& bandId, const QString& uid) const {
  return client_->documentName(QStringLiteral("bands/") + bandId + QStringLiteral("/members/") + uid);
}

Stream<QList<BandMemberInfo>> GrpcMemberStore::watchMembers(QString bandId) {
  const Stream<WatchBatch> batches =
      listenBatches(client_, QStringLiteral("members"), QStringLiteral("bands/") + bandId);
  // The roster is created inside this function, so it belongs to one listener and starts empty
  // with each new listen.
  return Stream<QList<BandMemberInfo>>([batches](Sink<QList<BandMemberInfo>> sink) {
    // The member documents of this watch, by uid.
    auto roster = std::make_shared<OrderedMap<QString, ValueMap>>();
    auto sub = std::make_shared<Subscription>(batches.listen(
        [roster, sink](const WatchBatch& batch) {
          // A full set replaces what was collected, a later batch only amends it: after a full set
          // of a and b, a batch that marks b as removed leaves a.
          if (batch.isFullSet) *roster = {};
          for (const ValueMap& doc : batch.docs) {
            const QString uid = doc.get(kRecordIdKey) ? doc.get(kRecordIdKey)->toString() : QString();
            const Value* removed = doc.get(kRecordRemovedKey);
            // The kind is checked before toBool(), which throws for other kinds; a marker that is
            // no boolean leaves the member in the roster.
            if (removed && removed->isBool() && removed->toBool()) {
              roster->remove(uid);
            } else {
              roster->set(uid, doc);
            }
          }
          QList<BandMemberInfo> members;
          try {
            for (const auto& [uid, fields] : *roster) {
              members.append(memberInfoFromDoc(uid, fields, timestampOf(fields, QStringLiteral("joinedAt")),
                                               timestampOf(fields, QStringLiteral("lastSyncedAt"))));
            }
          } catch (...) {
            // The stream stays open and the roster keeps the offending document, so later batches
            // report the error again until that document is replaced or removed.
            sink.addError(std::current_exception());
            return;
          }
          sortMembersByJoinedAt(members);
          sink.add(members);
        },
        [sink](std::exception_ptr error) { sink.addError(error); }, [sink] { sink.close(); }));
    // Cancelling here also runs the cleanup of listenBatches(), which stops the listen session
    // behind it.
    return std::function<void()>([sub] { sub->cancel(); });
  });
}

QCoro::Task<> GrpcMemberStore::update(QString bandId, QString uid, RemoteFieldMap fields,
                                      QStringList serverTimestampFields) {
  auto committing =
      client_->commit(encodeUpdateCommit(client_->database(), memberName(bandId, uid), fields, serverTimestampFields));
  co_await committing;
}

QCoro::Task<> GrpcMemberStore::removeMember(QString bandId, QString uid) {
  auto committing = client_->commit(encodeDeleteCommit(client_->database(), memberName(bandId, uid)));
  co_await committing;
}

QCoro::Task<> GrpcMemberStore::updateRole(QString bandId, QString role, QString uid) {
  return update(std::move(bandId), std::move(uid), RemoteFieldMap{{QStringLiteral("role"), Value(role)}}, {});
}

QCoro::Task<> GrpcMemberStore::updateDisplayName(QString bandId, QString displayName, QString uid) {
  return update(std::move(bandId), std::move(uid), RemoteFieldMap{{QStringLiteral("displayName"), Value(displayName)}},
                {});
}

// The plain fields stay empty and lastSyncedAt is named as a server timestamp, so this device's
// clock plays no part.
QCoro::Task<> GrpcMemberStore::markSynced(QString bandId, QString uid) {
  return update(std::move(bandId), std::move(uid), {}, {QStringLiteral("lastSyncedAt")});
}

}  // namespace qv
