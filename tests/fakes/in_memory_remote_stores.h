#pragma once

// The cloud side held in memory, behaving like the server: update times that
// always increase, one watch per subscription, batches delivered queued,
// merge, replace and delete semantics, and refusals with the server's
// status codes. The server side is driven through the harness calls.

#include "core/plain_value.h"
#include "core/stream.h"
#include "sync/remote/member_doc.h"
#include "sync/remote/remote_entity_store.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// Failures the harness injects, shared by the three stores.
class InjectedFailures {
 public:
  // The next call fails with this status (one call only).
  void failNext(int code, QString message = QStringLiteral("injected by test"));
  // Throws the injected failure, if any, consuming it.
  void throwIfInjected();

 private:
  std::optional<std::pair<int, QString>> next_;
};

// The calls of a store that the harness can hold or count.
enum class RemoteOperation { Push, ConditionalPush, Batch, ReadBack, GroupReadBack, ServerRead };

// One collection ("songs", "setlists", "notes") of every band.
class InMemoryRemoteStore final : public ServerDocReader {
 public:
  explicit InMemoryRemoteStore(QString collection);
  ~InMemoryRemoteStore() override;

  QString storeName() const override { return QStringLiteral("InMemoryRemoteStore"); }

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

  // Harness: the server side.
  // A merge write by another device.
  void writeAsAnotherDevice(const QString& bandId, const QString& docId, const ValueMap& fields);
  void deleteAsAnotherDevice(const QString& bandId, const QString& docId);
  // false: the watches hear of no change (the echoes are still on their
  // way); a new watch still gets the full set.
  void setEchoes(bool on) { echoes_ = on; }
  // Writes of this device to the document fail with PERMISSION_DENIED.
  void refuseWritesTo(const QString& bandId, const QString& docId);
  void failNext(int code, QString message = QStringLiteral("injected by test"));
  // Unreachable: every call fails with UNAVAILABLE and the watches report
  // isFromCache; reachable again, each watch sends a full batch.
  void setReachable(bool reachable);
  // Runs inside pushFieldsIfUnchanged, between its read and its commit.
  void beforeConditionalCommit(std::function<void()> hook);
  // Sends every watch of the band `records` as one batch, as they are.
  void deliverBatch(const QString& bandId, const QList<ValueMap>& records);
  // Ends every watch of the band with a RemoteCallError.
  void failWatches(const QString& bandId, int code, QString message);
  // Sends every connectivity listener of the band's watches `state`.
  void deliverConnectivity(const QString& bandId, SnapshotConnectivity state);
  // watchAll listens made so far, and those still open, of the band.
  int watchesOpened(const QString& bandId) const;
  int openWatches(const QString& bandId) const;
  // The next call of `operation` does not answer (nor act) until release().
  void holdNext(RemoteOperation operation);
  // Lets every held call go on, in the order they were held.
  void release();
  // Calls now held, and calls of `operation` made so far.
  int heldCalls() const { return static_cast<int>(held_.size()); }
  int calls(RemoteOperation operation) const { return calls_.value(static_cast<int>(operation)); }
  // The stored record (fields and "__updateTime"), none when missing.
  std::optional<ValueMap> document(const QString& bandId, const QString& docId) const;

 private:
  struct Doc {
    ValueMap fields;
    qint64 updateTime = 0;
  };
  struct Watch;

  void checkCall();
  void checkWrite(const QString& bandId, const QString& docId) const;
  qint64 nextUpdateTime();
  ValueMap recordOf(const QString& docId, const Doc& doc, bool withId) const;
  void mergeInto(const QString& bandId, const QString& docId, const RemoteFieldMap& fields, qint64 time);
  // Sends each watch of the band the documents that changed.
  void announce(const QString& bandId, const QStringList& docIds);
  void sendFullBatch(const std::shared_ptr<Watch>& watch);
  void sendConnectivity(const QString& bandId);
  void post(std::function<void()> fn);
  // Counts the call and waits while the harness holds it.
  QCoro::Task<> enter(RemoteOperation operation);

  QString collection_;
  std::map<QString, std::map<QString, Doc>> bands_;
  QSet<QString> refused_;
  InjectedFailures failures_;
  bool reachable_ = true;
  qint64 lastUpdateTime_ = 0;
  std::function<void()> beforeConditionalCommit_;
  std::vector<std::shared_ptr<Watch>> watches_;
  QHash<QString, int> watchesOpened_;
  std::unique_ptr<QObject> context_;
  bool echoes_ = true;
  std::optional<RemoteOperation> holdNext_;
  std::vector<std::shared_ptr<QPromise<void>>> held_;
  QHash<int, int> calls_;
};

// The members of every band.
class InMemoryMemberStore final : public RemoteMemberStore {
 public:
  InMemoryMemberStore();
  ~InMemoryMemberStore() override;

  Stream<QList<BandMemberInfo>> watchMembers(QString bandId) override;
  QCoro::Task<> removeMember(QString bandId, QString uid) override;
  QCoro::Task<> updateRole(QString bandId, QString role, QString uid) override;
  QCoro::Task<> updateDisplayName(QString bandId, QString displayName, QString uid) override;
  QCoro::Task<> markSynced(QString bandId, QString uid) override;

  // Harness: a member document written by the server side.
  void addMember(const QString& bandId, const QString& uid, const ValueMap& fields,
                 std::optional<QDateTime> joinedAt = std::nullopt);
  void failNext(int code, QString message = QStringLiteral("injected by test"));
  // Ends the band's open roster watches with RemoteCallError(code, message).
  void failWatches(const QString& bandId, int code, QString message);
  // Roster watches of the band listened to so far, and open now.
  int watchesOpened(const QString& bandId) const { return watchesOpened_.value(bandId); }
  int openWatches(const QString& bandId) const;
  // The markSynced calls that stamped the member.
  int stampsOf(const QString& bandId, const QString& uid) const;

 private:
  struct Member {
    ValueMap fields;
    std::optional<QDateTime> joinedAt;
    std::optional<QDateTime> lastSyncedAt;
    int stamps = 0;
  };
  struct Watch;

  QList<BandMemberInfo> rosterOf(const QString& bandId) const;
  Member& existing(const QString& bandId, const QString& uid);
  void announce(const QString& bandId);
  void sendRoster(const std::shared_ptr<Watch>& watch, const QList<BandMemberInfo>& roster);

  std::map<QString, std::map<QString, Member>> bands_;
  InjectedFailures failures_;
  std::vector<std::shared_ptr<Watch>> watches_;
  QHash<QString, int> watchesOpened_;
  std::unique_ptr<QObject> context_;
};

// The fate markers of bands and the users' erasure receipts.
class InMemoryErasureStore final : public RemoteErasureStore {
 public:
  QCoro::Task<bool> hasErasureReceipt(QString bandId, QString uid) override;
  QCoro::Task<bool> isBandErased(QString bandId) override;
  QCoro::Task<bool> isBandDeleted(QString bandId) override;

  void addErasureReceipt(const QString& bandId, const QString& uid);
  void markBandErased(const QString& bandId);
  void markBandDeleted(const QString& bandId);
  void failNext(int code, QString message = QStringLiteral("injected by test"));

 private:
  QSet<QString> receipts_;
  QSet<QString> erased_;
  QSet<QString> deleted_;
  InjectedFailures failures_;
};

}  // namespace qv::test
