#pragma once

// What band sync and the band code expect of the cloud side: the document
// record, the four store interfaces, and the pure functions that read
// records. The stores of the own Firestore client and the in-memory stores
// of the tests implement the same interfaces and pass the same contract
// suite (tests/sync).

#include "core/errors.h"
#include "core/ordered_map.h"
#include "core/plain_value.h"
#include "core/stream.h"
#include "sync/remote/member_doc.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace qv {

// Keys of a remote record that are no document fields. Keys beginning with
// two underscores are never stored as fields.
inline const QString kRecordIdKey = QStringLiteral("id");
// The server's update time, integer microseconds since the epoch.
inline const QString kRecordUpdateTimeKey = QStringLiteral("__updateTime");
// true: the document is gone, or left the store's query; such a record holds
// only "id" and this key.
inline const QString kRecordRemovedKey = QStringLiteral("__removed");
// true: the record carries a write of this device the server has not
// confirmed (only a store that sees unconfirmed writes sets it).
inline const QString kRecordPendingWriteKey = QStringLiteral("__pendingWrite");
// Ordinary fields the sync code reads: the push's write id and the erasure
// marker's flag.
inline const QString kWriteIdField = QStringLiteral("writeId");
inline const QString kErasedField = QStringLiteral("erased");

// As a value of a pushed field map, removes that field from the document.
enum class RemoteFieldValue { Delete };

// A pushed field map: plain values, or the delete marker at the top level
// only (a nested value cannot hold one).
using RemoteFieldMap = OrderedMap<QString, std::variant<Value, RemoteFieldValue>>;

// A pushed field map of plain values only.
RemoteFieldMap remoteFieldsOf(const ValueMap& fields);

// One event of watchConnectivity. isFromCache: the watch has no live,
// current connection to the server. hasPendingWrites: writes of this device
// are still unconfirmed.
struct SnapshotConnectivity {
  bool isFromCache = false;
  bool hasPendingWrites = false;

  bool operator==(const SnapshotConnectivity& other) const = default;
  // "SnapshotConnectivity(isFromCache: true, hasPendingWrites: false)"
  QString toString() const;
};

// A failed call to the server, with its gRPC status. The text is
// "gRPC error (code: 7, PERMISSION_DENIED): <server message>" and never holds
// request metadata. Callers test code(), never the text.
class RemoteCallError : public QvError {
 public:
  RemoteCallError(int code, QString serverMessage, std::source_location where = std::source_location::current());
  int code() const { return code_; }
  // The status name, "PERMISSION_DENIED" for 7; "UNKNOWN_CODE" outside 0 to 16.
  const QString& codeName() const { return codeName_; }
  const QString& serverMessage() const { return serverMessage_; }

 private:
  int code_;
  QString codeName_;
  QString serverMessage_;
};

// gRPC status codes the sync code tells apart.
inline constexpr int kGrpcNotFound = 5;
inline constexpr int kGrpcPermissionDenied = 7;
inline constexpr int kGrpcFailedPrecondition = 9;
inline constexpr int kGrpcAborted = 10;
inline constexpr int kGrpcUnavailable = 14;

// The status name of a gRPC code ("UNKNOWN_CODE" outside 0 to 16).
QString grpcCodeName(int code);

// replaceFields: the server refused the erasure marker on a document that
// is no marker.
class EraseRefused : public QvError {
 public:
  using QvError::QvError;
};

// The collections whose documents can be erased for the whole band.
enum class ErasableCollection { Songs, Setlists };

// The result of eraseRemoteDoc, in this order.
enum class EraseOutcome { Erased, Refused, Unknown };

// A test on a document's server fields.
using RemoteFieldTest = std::function<bool(const ValueMap& fields)>;

class ServerDocReader;

// One collection (songs, setlists or notes) of the bands of one user. Every
// operation takes the band id first and runs on the UI thread; results are
// asynchronous and failures (RemoteCallError and the transport's errors)
// arrive as their exceptions. Several operations may be in flight at once.
// The caller owns the store; streams and tasks must not outlive it.
class RemoteEntityStore {
 public:
  virtual ~RemoteEntityStore() = default;

  // The implementation's class name ("GrpcSongStore"), for log lines.
  virtual QString storeName() const = 0;

  // Batches of records. Each listen opens its own watch; cancelling the
  // subscription ends it. The first batch of a watch, and every batch after
  // the watch re-established its view, holds every current document (with
  // "id" and "__updateTime") and a removal record for each known document
  // that is gone; other batches may hold only the changed documents. The
  // watch reconnects by itself; a failure that ends it arrives as the
  // stream's error, and the stream never ends without one.
  virtual Stream<QList<ValueMap>> watchAll(QString bandId) = 0;
  // The connectivity of the band's active watch; the current state first.
  // Without an active watch of the band it ends at once with no event.
  virtual Stream<SnapshotConnectivity> watchConnectivity(QString bandId) = 0;

  // Completes once the server accepted a merge write of `fields`: the
  // document is created when missing, unnamed fields keep their values, a
  // field set to RemoteFieldValue::Delete is removed.
  virtual QCoro::Task<> pushFields(QString bandId, QString docId, RemoteFieldMap fields) = 0;
  // The same merge writes for several documents as one atomic commit: all
  // are written or none. An empty map writes nothing.
  virtual QCoro::Task<> pushFieldsBatch(QString bandId, OrderedMap<QString, RemoteFieldMap> docs) = 0;
  // Reads the document from the server: its fields with "__updateTime" (no
  // "id") when it exists and `accepts` them, otherwise none.
  virtual QCoro::Task<std::optional<ValueMap>> confirmWrite(QString bandId, QString docId, RemoteFieldTest accepts) = 0;
  // The listed documents whose server fields carry the push `writeId`
  // (matchesPushedWrite), each as confirmWrite gives it; the others are
  // absent. A failed read fails the whole call.
  virtual QCoro::Task<OrderedMap<QString, ValueMap>> confirmWrites(QString bandId, QStringList docIds,
                                                                   QString writeId) = 0;

  // The same store as a server reader, or nullptr when it offers no server
  // reads and guarded writes. Owned by the store.
  virtual ServerDocReader* asServerDocReader() { return nullptr; }
};

// A store that also reads the server directly and writes on conditions.
class ServerDocReader : public RemoteEntityStore {
 public:
  // The server's record with "__updateTime", none when the document does not
  // exist. Always read from the server, never from a cache.
  virtual QCoro::Task<std::optional<ValueMap>> readServerDoc(QString bandId, QString docId) = 0;
  // Merge-writes `fields` while the document is absent, or while
  // `stillAcceptable` accepts its fields and it did not change since they
  // were read; then gives none. When the document exists and the test
  // rejects it, nothing is written and the server record is given. A write
  // that keeps losing to concurrent writes fails with a StateError ("push of
  // <collection>/<id> kept losing to concurrent writes; …").
  virtual QCoro::Task<std::optional<ValueMap>> pushFieldsIfUnchanged(QString bandId, QString docId,
                                                                     RemoteFieldMap fields,
                                                                     RemoteFieldTest stillAcceptable) = 0;
  // Replaces the whole document by exactly `fields`, within `limit`: true
  // when written; false when the server refused it and the document already
  // is an erasure marker; EraseRefused when refused otherwise.
  virtual QCoro::Task<bool> replaceFields(QString bandId, QString docId, ValueMap fields,
                                          std::chrono::milliseconds limit) = 0;

  ServerDocReader* asServerDocReader() override { return this; }
};

// The roster of a band's cloud members. UI thread; failures arrive as the
// operations' exceptions (RemoteCallError NOT_FOUND for a missing member).
class RemoteMemberStore {
 public:
  virtual ~RemoteMemberStore() = default;
  // The band's whole roster, sorted by sortMembersByJoinedAt, on listen and
  // after every change; an empty band gives []. Ends only with an error.
  virtual Stream<QList<BandMemberInfo>> watchMembers(QString bandId) = 0;
  // Deletes the member document.
  virtual QCoro::Task<> removeMember(QString bandId, QString uid) = 0;
  // Sets "role" of the existing member document.
  virtual QCoro::Task<> updateRole(QString bandId, QString role, QString uid) = 0;
  // Sets "displayName" of the existing member document.
  virtual QCoro::Task<> updateDisplayName(QString bandId, QString displayName, QString uid) = 0;
  // Sets "lastSyncedAt" of the existing member document to the server's time.
  virtual QCoro::Task<> markSynced(QString bandId, QString uid) = 0;
};

// Probes of a band's fate, each a read from the server. UI thread; failures
// propagate.
class RemoteErasureStore {
 public:
  virtual ~RemoteErasureStore() = default;
  // Whether users/<uid>/erasures/<band id> exists.
  virtual QCoro::Task<bool> hasErasureReceipt(QString bandId, QString uid) = 0;
  // Whether erased_bands/<band id> exists.
  virtual QCoro::Task<bool> isBandErased(QString bandId) = 0;
  // Whether deleted_bands/<band id> exists.
  virtual QCoro::Task<bool> isBandDeleted(QString bandId) = 0;
};

// True when both carry "__updateTime" as integers and the record's is
// smaller than the base's: an out-of-order delivery to skip.
bool isOlderServerState(const ValueMap& base, const ValueMap& record);
// Whether the record's "erased" is exactly true.
bool isErasedRemoteDoc(const ValueMap& record);
// One removal record {"id", "__removed": true} for each cached id the
// snapshot lacks, in cached order.
QList<ValueMap> removedSinceSnapshot(const QStringList& cachedIds, const QStringList& snapshotIds);
// The removal record of a document.
ValueMap removalRecord(const QString& docId);

}  // namespace qv
