#pragma once

// One synced collection of every band (songs, setlists or notes) over the
// own Firestore client: live watches, merge pushes, guarded pushes, erasure
// markers and read-backs.

#include "core/ordered_map.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/listen_session.h"
#include "sync/remote/remote_entity_store.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class GrpcEntityStore : public ServerDocReader {
 public:
  // The filter of a watch, asked at every watchAll.
  using WatchFilter = std::function<QueryFilter()>;
  // The ids of a band's locally cached documents that the first full set of
  // a watch is reconciled against.
  using CachedIds = std::function<QCoro::Task<QStringList>(QString bandId)>;

  GrpcEntityStore(std::shared_ptr<FirestoreGrpcClient> client, QString collection, WatchFilter where = {},
                  CachedIds cachedIds = {});

  Stream<QList<ValueMap>> watchAll(QString bandId) override;
  Stream<SnapshotConnectivity> watchConnectivity(QString bandId) override;
  QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) override;
  QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) override;
  QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) override;
  QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                           QString writeId) override;
  QCoro::Task<std::optional<ValueMap>> readServerDoc(QString bandId, QString docId) override;
  QCoro::Task<std::optional<ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId, RemoteFieldMap fields,
                                                             RemoteFieldTest stillAcceptable) override;
  QCoro::Task<bool> replaceFields(QString bandId, QString docId, ValueMap fields,
                                  std::chrono::milliseconds limit) override;

  // The store's name in log lines; the entity stores name their own.
  QString storeName() const override { return QStringLiteral("GrpcEntityStore(%1)").arg(collection_); }
  const QString& collection() const { return collection_; }
  // Runs between the read and the commit of every conditional push attempt:
  // where a test races a write of another device.
  void setBeforeConditionalCommit(std::function<void()> hook) { beforeConditionalCommit_ = std::move(hook); }

 private:
  QString parentPath(const QString& bandId) const;
  QString documentName(const QString& bandId, const QString& docId) const;

  std::shared_ptr<FirestoreGrpcClient> client_;
  QString collection_;
  WatchFilter where_;
  CachedIds cachedIds_;
  // The session of each band's open watch.
  OrderedMap<QString, std::shared_ptr<FirestoreListenSession>> sessions_;
  std::function<void()> beforeConditionalCommit_;
};

}  // namespace qv
