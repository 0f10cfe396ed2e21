/*
 * Reads and builds the special keys of remote records, and gives gRPC failures a readable form.
 * The record tests check the type of a value before its content, so a missing or mistyped field
 * gives false instead of an error. Removal records for documents that vanished from a snapshot
 * come from one builder, which keeps their shape the same.
 */
#include "sync/remote/remote_entity_store.h"

#include <QSet>
#include <array>

namespace qv {

RemoteFieldMap remoteFieldsOf(const ValueMap& fields) {
  RemoteFieldMap out;
  for (const auto& [key, value] : fields) out.set(key, value);
  return out;
}

QString SnapshotConnectivity::toString() const {
  const auto text = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("SnapshotConnectivity(isFromCache: %1, hasPendingWrites: %2)")
      .arg(text(isFromCache), text(hasPendingWrites));
}

QString grpcCodeName(int code) {
  // Indexed by the status code itself, so the order must stay: names[7] is PERMISSION_DENIED.
  static const std::array<const char*, 17> names = {
      "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
      "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
      "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
      "DATA_LOSS", "UNAUTHENTICATED"};
  if (code < 0 || code >= static_cast<int>(names.size())) return QStringLiteral("UNKNOWN_CODE");
  return QString::fromLatin1(names[static_cast<size_t>(code)]);
}

// The base is initialised first and still needs serverMessage, so it may be moved only in the last
// member. The name and the message go into one arg call, which keeps a "%3" inside the server's
// text from being taken for a placeholder.
RemoteCallError::RemoteCallError(int code, QString serverMessage, std::source_location where)
    : QvError(QStringLiteral("gRPC error (code: %1, %2): %3").arg(code).arg(grpcCodeName(code), serverMessage), where),
      code_(code),
      codeName_(grpcCodeName(code)),
      serverMessage_(std::move(serverMessage)) {}

// False also means that the order is unknown. With a base at 200, a record at 150 is older, while
// one at 200 is not.
bool isOlderServerState(const ValueMap& base, const ValueMap& record) {
  const Value* was = base.get(kRecordUpdateTimeKey);
  const Value* now = record.get(kRecordUpdateTimeKey);
  if (!was || !now || !was->isInt() || !now->isInt()) return false;
  return now->toInt() < was->toInt();
}

bool isErasedRemoteDoc(const ValueMap& record) {
  const Value* erased = record.get(kErasedField);
  return erased && erased->isBool() && erased->toBool();
}

ValueMap removalRecord(const QString& docId) {
  return ValueMap{{kRecordIdKey, Value(docId)}, {kRecordRemovedKey, Value(true)}};
}

// Cached a, b, c against a snapshot of b gives removals for a and c. An empty snapshot removes
// every cached id, so pass only the ids of a complete one.
QList<ValueMap> removedSinceSnapshot(const QStringList& cachedIds, const QStringList& snapshotIds) {
  const QSet<QString> present(snapshotIds.begin(), snapshotIds.end());
  QList<ValueMap> removals;
  for (const QString& id : cachedIds) {
    if (!present.contains(id)) removals.push_back(removalRecord(id));
  }
  return removals;
}

}  // namespace qv
