#pragma once

// The Firestore v1 requests this client sends, byte for byte, and the parts
// of the server's answers it reads. Field numbers are those of the published
// google.firestore.v1 API; only the fields named here are written or read.
//
// Decoding fails with RangeError for lengths, varints and fixed values that
// run past their message, for nesting deeper than kMaxValueNesting and for
// timestamps outside the date-time range, and with FormatError for text that
// is not strict UTF-8. Unknown fields are skipped.

#include "core/plain_value.h"
#include "sync/firestore_v1/proto_codec.h"
#include "sync/remote/remote_entity_store.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace qv {

// The deepest nesting of map and array values read or written.
inline constexpr int kMaxValueNesting = 100;

// One decoded document. updateTime counts microseconds since the epoch,
// since QDateTime holds milliseconds only and preconditions must match the
// server's time exactly.
struct FirestoreDocument {
  QString name;  // the full resource name; "" when absent
  ValueMap fields;
  std::optional<qint64> updateTime;

  // The part of the name after its last slash.
  QString id() const;
  // The fields, plus "__updateTime" (microseconds) when the update time is
  // known, replacing a field of that name.
  ValueMap stampedFields() const;
};

enum class TargetChangeType { noChange, add, remove, current, reset, unknown };

// "TargetChangeType." followed by the value's name.
QString targetChangeTypeText(TargetChangeType type);

struct TargetChange {
  TargetChangeType type = TargetChangeType::noChange;
  std::vector<int> targetIds;
  std::optional<QByteArray> resumeToken;  // a copy, never a view of the response
  std::optional<int> causeCode;
  std::optional<QString> causeMessage;

  // Whether the change concerns target 1: no target listed (all targets), or
  // 1 among them.
  bool appliesTo() const;
};

struct DocumentChange {
  FirestoreDocument document;  // empty name and no fields when absent
  std::vector<int> targetIds;
  std::vector<int> removedTargetIds;
};

// A document deleted, or gone from the target (not told apart).
struct DocumentGone {
  QString name;
  std::vector<int> removedTargetIds;
  QString id() const;
};

struct ExistenceFilter {
  qint64 count = 0;
};

// A response with no field this client knows.
struct UnknownListenResponse {};

using ListenResponse = std::variant<TargetChange, DocumentChange, DocumentGone, ExistenceFilter, UnknownListenResponse>;

// A Commit the server accepted; its content is not read.
struct CommitAck {};

struct QueryFilter;
// The field equals the value.
struct FieldEquals {
  QString fieldPath;
  Value value;
};
// Any of the filters holds.
struct AnyOf {
  std::vector<QueryFilter> filters;
};
struct QueryFilter {
  std::variant<FieldEquals, AnyOf> kind;
};

// Requests. `database` is "projects/<id>/databases/(default)"; document names
// are full resource names. A delete marker anywhere but at the top level of
// a merge, or any value of no Firestore kind, throws ArgumentError naming
// "value" with "not a Firestore-encodable field value".

// One merge write: the fields that are no delete marker, and a mask naming
// every key. `ifUpdateTime` (microseconds) makes it conditional.
QByteArray encodeMergeCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields,
                             std::optional<qint64> ifUpdateTime = std::nullopt,
                             const QStringList& serverTimestampFields = {});
// One merge write per document, in the map's order, as one commit.
QByteArray encodeMergeCommitBatch(const QString& database, const OrderedMap<QString, RemoteFieldMap>& documents);
// One write that requires the document to exist; no fields still writes an
// empty mask, so only the transforms change it.
QByteArray encodeUpdateCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields = {},
                              const QStringList& serverTimestampFields = {});
// One write that makes the document exactly `fields`.
QByteArray encodeReplaceCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields);
QByteArray encodeDeleteCommit(const QString& database, const QString& documentName);
QByteArray encodeGetDocumentRequest(const QString& documentName);
// The Listen request adding target 1: the collection under `parentName`,
// resuming after `resumeToken` when one of at least one byte is given.
QByteArray encodeAddQueryTarget(const QString& collectionId, const QString& database, const QString& parentName,
                                const std::optional<QByteArray>& resumeToken, const std::optional<QueryFilter>& filter);

// Decoders, over the whole of `bytes`.
CommitAck decodeCommitResponse(QByteArrayView bytes);
FirestoreDocument decodeDocument(QByteArrayView bytes);
ListenResponse decodeListenResponse(QByteArrayView bytes);

// Shared with the test encoders of server answers.
void writeValue(ProtoWriter& writer, const Value& value);
void writeDocument(ProtoWriter& writer, const FirestoreDocument& document);
Value readValue(ProtoReader& reader);
FirestoreDocument readDocument(ProtoReader& reader);

}  // namespace qv
