/*
 * Turns merge, update, replace, delete, get and listen requests into protobuf bytes, and turns
 * server bytes back into documents and listen responses. The commit encoders build one ProtoWriter
 * from nested callbacks and share the helpers for document, mask and transforms. Values recurse on
 * both sides: writeValue and writeFieldEntries call each other, as do readValueAt and the map and
 * array readers, which pass a depth along. The readers loop over nextField, and a branch has to
 * read or skip its field before the next round. Nothing mutable is shared between calls.
 */
#include "sync/firestore_v1/firestore_messages.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv {
namespace {

// Field numbers of google.firestore.v1.Value.
enum ValueField {
  kBoolean = 1,
  kInteger = 2,
  kDouble = 3,
  kReference = 5,
  kMap = 6,
  kGeoPoint = 8,
  kArray = 9,
  kTimestamp = 10,
  kNull = 11,
  kString = 17,
  kBytes = 18,
};

// The date-time range: 8.64e15 ms either side of the epoch.
constexpr qint64 kMaxMilliseconds = 8'640'000'000'000'000;
// 8.64e12 seconds. Within this bound seconds * 1,000,000 is at most 8.64e18, which still fits a
// qint64 (about 9.22e18).
constexpr qint64 kMaxSeconds = kMaxMilliseconds / 1000;

[[noreturn]] void refuseValue() { throw ArgumentError(QStringLiteral("value: not a Firestore-encodable field value")); }

// C++ division truncates toward zero, so a negative remainder has to move the quotient down by
// one: floorDiv(-1500, 1000) starts at -1 with remainder -500 and gives -2. This holds for a
// positive b, and the callers pass 1000 or 1,000,000.
qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// A protobuf map travels as a repeated entry message with the key in field 1 and the value in
// field 2. The caller picks the outer number: 2 inside a document, 1 inside a map value.
void writeFieldEntries(ProtoWriter& w, int field, const ValueMap& fields) {
  for (const auto& [key, value] : fields) {
    w.writeMessage(field, [&](ProtoWriter& entry) {
      entry.writeString(1, key);
      entry.writeMessage(2, [&](ProtoWriter& v) { writeValue(v, value); });
    });
  }
}

// Seconds floored, so that nanos stay in 0..999,999,999 before the epoch
// too; the server refuses negative nanos.
void writeTimestampParts(ProtoWriter& w, qint64 seconds, qint64 nanos, bool always) {
  // Without `always` a zero part is left out, as proto3 does for defaults, and readTimestampParts
  // starts both at 0, so the epoch survives as an empty message.
  if (always || seconds != 0) w.writeInt64(1, seconds);
  if (always || nanos != 0) w.writeInt64(2, nanos);
}

// Compiled on first use and then shared by later calls.
const QRegularExpression& plainFieldPath() {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
  return pattern;
}

// A key such as a.b is wrapped in backticks so that its dot belongs to one name instead of
// separating two path segments.
QString escapeFieldPath(const QString& key) {
  if (plainFieldPath().match(key).hasMatch()) return key;
  QString escaped = key;
  // Backslashes are doubled before backticks are escaped. The other way round, the backslash put
  // before a backtick would itself be doubled and the backtick would end the quoted name early.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
  return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// Takes the whole field map, delete markers included, because a path that is in the mask but has
// no value in the document is what makes the server remove that field.
void writeMaskPaths(ProtoWriter& w, const RemoteFieldMap& fields) {
  w.writeMessage(3, [&](ProtoWriter& mask) {
    for (const auto& entry : fields) mask.writeString(1, escapeFieldPath(entry.first));
  });
}

void writeServerTimestamps(ProtoWriter& w, const QStringList& fields) {
  for (const QString& field : fields) {
    w.writeMessage(7, [&](ProtoWriter& transform) {
      // The path goes out as given, without escapeFieldPath, so the caller has to supply it in
      // Firestore's path syntax.
      transform.writeString(1, field);
      transform.writeInt64(2, 1);  // REQUEST_TIME
    });
  }
}

// The plain values of a write; a delete marker is refused unless the write
// is a merge, which leaves it to the mask.
ValueMap documentFields(const RemoteFieldMap& fields, bool merge) {
  ValueMap out;
  for (const auto& [key, value] : fields) {
    // For a merge of a = 1 and b = delete marker the result holds a alone, while writeMaskPaths
    // still names a and b, so the server sets a and removes b.
    if (const Value* plain = std::get_if<Value>(&value)) {
      out.set(key, *plain);
    } else if (!merge) {
      refuseValue();
    }
  }
  return out;
}

void writeDocumentOf(ProtoWriter& w, const QString& name, const ValueMap& fields) {
  w.writeMessage(1, [&](ProtoWriter& doc) {
    doc.writeString(1, name);
    writeFieldEntries(doc, 2, fields);
  });
}

void writeMergeWrite(ProtoWriter& commit, const QString& name, const RemoteFieldMap& fields,
                     std::optional<qint64> ifUpdateTime, const QStringList& serverTimestampFields) {
  // Appends one write to the commit's repeated field 2, so calling this again on the same writer
  // adds a further write to the same commit.
  const ValueMap plain = documentFields(fields, true);
  commit.writeMessage(2, [&](ProtoWriter& write) {
    writeDocumentOf(write, name, plain);
    writeMaskPaths(write, fields);
    // Microseconds are split into whole seconds and nanos: 1,500,000 becomes 1 s and 500,000,000
    // ns, and -1 becomes -1 s and 999,999,000 ns. Both parts are written even when zero. Without a
    // time there is no precondition, and the server creates the document if it is missing.
    if (ifUpdateTime) {
      write.writeMessage(4, [&](ProtoWriter& precondition) {
        precondition.writeMessage(2, [&](ProtoWriter& ts) {
          const qint64 seconds = floorDiv(*ifUpdateTime, 1'000'000);
          writeTimestampParts(ts, seconds, (*ifUpdateTime - seconds * 1'000'000) * 1000, true);
        });
      });
    }
    writeServerTimestamps(write, serverTimestampFields);
  });
}

// A field comparison goes in field 2 and a composite in field 1. The members of a composite come
// back through this function, so AnyOf may be nested.
void writeFilter(ProtoWriter& w, const QueryFilter& filter) {
  if (const auto* equals = std::get_if<FieldEquals>(&filter.kind)) {
    w.writeMessage(2, [&](ProtoWriter& ff) {
      ff.writeMessage(1, [&](ProtoWriter& ref) { ref.writeString(2, equals->fieldPath); });
      ff.writeInt64(2, 5);  // EQUAL
      ff.writeMessage(3, [&](ProtoWriter& v) { writeValue(v, equals->value); });
    });
    return;
  }
  // Relies on the variant having just these two kinds; a third one would throw
  // std::bad_variant_access here until it gets a branch of its own.
  const auto& anyOf = std::get<AnyOf>(filter.kind);
  w.writeMessage(1, [&](ProtoWriter& composite) {
    composite.writeInt64(1, 2);  // OR
    for (const QueryFilter& member : anyOf.filters) {
      composite.writeMessage(2, [&](ProtoWriter& f) { writeFilter(f, member); });
    }
  });
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no
// cut-off sequence.
bool isStrictUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const quint8*>(bytes.data());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    // Runs of ASCII, the common case, eight bytes at a time.
    for (quint64 word = 0; n - i >= 8; i += 8) {
      // Copied with memcpy because p + i need not be aligned for a quint64.
      std::memcpy(&word, p + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII. i stays at the start of the word,
      // and the code below steps through it byte by byte.
      if (word & 0x8080808080808080ULL) break;
    }
    // The run may have used up the input, and p[i] would then read past its end.
    if (i == n) break;
    const quint8 b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    quint32 min = 0;
    quint32 cp = 0;
    // Lead bytes C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF,
    // so no branch takes them. `min` is the smallest code point that needs the length in question.
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, min = 0x80, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, min = 0x800, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, min = 0x10000, cp = b & 0x07;
    } else {
      return false;
    }
    // Counts the bytes left after the lead byte, before the loop reads them.
    if (n - i - 1 < extra) return false;
    for (int k = 1; k <= extra; ++k) {
      const quint8 c = p[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // Catches what the lead byte alone can't show: E0 80 AF decodes to 0x2F, below 0x800 and so
    // overlong; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Checks the bytes first, since QString::fromUtf8 puts replacement characters in place of
// malformed input without reporting an error.
QString readText(ProtoReader& r) {
  const QByteArrayView bytes = r.readBytes();
  if (!isStrictUtf8(bytes)) throw FormatError(QStringLiteral("text is not valid UTF-8"));
  return QString::fromUtf8(bytes);
}

// A part that is absent counts as zero, so an empty message is the epoch. readTimestamp and
// readUpdateTime share the range check on the seconds made here.
std::pair<qint64, qint64> readTimestampParts(ProtoReader& outer) {
  return outer.readMessage([](ProtoReader& r) {
    qint64 seconds = 0;
    qint64 nanos = 0;
    while (r.nextField()) {
      if (r.fieldNumber() == 1) {
        seconds = r.readVarint();
      } else if (r.fieldNumber() == 2) {
        nanos = r.readVarint();
      } else {
        r.skip();
      }
    }
    // Checked before any multiplication, so that nothing overflows.
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds) {
      throw RangeError(QStringLiteral("timestamp outside the date-time range"));
    }
    return std::pair{seconds, nanos};
  });
}

QDateTime readTimestamp(ProtoReader& r) {
  const auto [seconds, nanos] = readTimestampParts(r);
  // Anything below a millisecond is dropped. Because nanos count forward from the floored second,
  // -2 s and 500,000,000 ns give -1500 ms.
  const qint64 ms = seconds * 1000 + nanos / 1'000'000;
  // The check on seconds isn't enough: kMaxSeconds with 1,000,000 ns is one millisecond past the
  // range.
  if (ms > kMaxMilliseconds || ms < -kMaxMilliseconds) {
    throw RangeError(QStringLiteral("timestamp outside the date-time range"));
  }
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Keeps microseconds, so that a time read here can go back unchanged as the `ifUpdateTime` of a
// merge. -1 s and 999,999,000 ns give -1.
qint64 readUpdateTime(ProtoReader& r) {
  const auto [seconds, nanos] = readTimestampParts(r);
  return seconds * 1'000'000 + nanos / 1000;
}

Value readValueAt(ProtoReader& outer, int depth);

// One map entry into `fields`: an entry without a key is dropped, one
// without a value stores null.
void readFieldEntry(ProtoReader& outer, ValueMap& fields, int depth) {
  outer.readMessage([&](ProtoReader& entry) {
    // Optional, so that a missing key can be told from an empty one, which is kept.
    std::optional<QString> key;
    Value value;
    while (entry.nextField()) {
      if (entry.fieldNumber() == 1) {
        key = readText(entry);
      } else if (entry.fieldNumber() == 2) {
        value = readValueAt(entry, depth);
      } else {
        entry.skip();
      }
    }
    // Stored after the loop because key and value may arrive in either order. A key that comes
    // again replaces the earlier value.
    if (key) fields.set(*key, std::move(value));
  });
}

// `depth` is already that of the values inside the map; readValueAt has added the one for the map
// itself.
Value readMapValue(ProtoReader& outer, int depth) {
  return outer.readMessage([depth](ProtoReader& r) {
    ValueMap map;
    while (r.nextField()) {
      if (r.fieldNumber() != 1) {
        r.skip();
        continue;
      }
      readFieldEntry(r, map, depth);
    }
    return Value(std::move(map));
  });
}

Value readArrayValue(ProtoReader& outer, int depth) {
  return outer.readMessage([depth](ProtoReader& r) {
    ValueList list;
    while (r.nextField()) {
      if (r.fieldNumber() == 1) {
        // An element without a known kind is read as null and still appended, so the later
        // elements keep their positions.
        list.push_back(readValueAt(r, depth));
      } else {
        r.skip();
      }
    }
    return Value(std::move(list));
  });
}

// `depth` counts the maps and arrays around this value. If several kinds are present the last one
// wins, and if there is none the value is null.
Value readValueAt(ProtoReader& outer, int depth) {
  return outer.readMessage([depth](ProtoReader& r) {
    Value value;
    while (r.nextField()) {
      switch (r.fieldNumber()) {
        case kBoolean: value = Value(r.readVarint() != 0); break;
        case kInteger: value = Value(r.readVarint()); break;
        case kDouble: value = Value(r.readDouble()); break;
        // A reference is kept as its text and can't be told from a string afterwards.
        case kReference:
        case kString: value = Value(readText(r)); break;
        case kNull:
          // The payload is read and dropped; left unread, it would be taken for the next field.
          r.readVarint();
          value = Value();
          break;
        // Value has no kind for a geo point, so it is read as null.
        case kGeoPoint:
          r.skip();
          value = Value();
          break;
        case kTimestamp: value = Value(readTimestamp(r)); break;
        case kBytes: value = Value::bytes(r.readBytes().toByteArray()); break;  // one copy, out of the response
        case kMap:
        case kArray:
          // Bounds the recursion. The outermost container is met at depth 0, so 100 nested ones
          // pass and the 101st, met at depth 100, throws.
          if (depth >= kMaxValueNesting) throw RangeError(QStringLiteral("value nested too deeply"));
          value = r.fieldNumber() == kMap ? readMapValue(r, depth + 1) : readArrayValue(r, depth + 1);
          break;
        default: r.skip(); break;
      }
    }
    return value;
  });
}

// Repeated integers may arrive packed in one length-delimited field (wire type 2) or as one field
// per number. Both forms append to `out`, so the pieces of a split list add up.
void readRepeatedInt32(ProtoReader& r, std::vector<int>& out) {
  if (r.wireType() != 2) {
    out.push_back(static_cast<int>(r.readVarint()));
    return;
  }
  // A packed block holds bare varints without tags, so the loop goes by position and not by
  // nextField.
  r.readMessage([&](ProtoReader& packed) {
    while (packed.position() < packed.limit()) out.push_back(static_cast<int>(packed.readVarint()));
  });
}

// A number without a case becomes `unknown` instead of an error, so a new server value does not
// break decoding.
TargetChangeType targetChangeTypeOf(qint64 wire) {
  switch (wire) {
    case 0: return TargetChangeType::noChange;
    case 1: return TargetChangeType::add;
    case 2: return TargetChangeType::remove;
    case 3: return TargetChangeType::current;
    case 4: return TargetChangeType::reset;
    default: return TargetChangeType::unknown;
  }
}

// A message without a type keeps noChange, which matches proto3 leaving out an enum of value 0.
TargetChange readTargetChange(ProtoReader& r) {
  TargetChange change;
  while (r.nextField()) {
    switch (r.fieldNumber()) {
      case 1: change.type = targetChangeTypeOf(r.readVarint()); break;
      case 2: readRepeatedInt32(r, change.targetIds); break;
      case 3:
        r.readMessage([&](ProtoReader& status) {
          // A status that is present but names no code means code 0, as the default isn't sent.
          // Without any status causeCode stays empty, which keeps the two cases apart.
          change.causeCode = 0;
          while (status.nextField()) {
            if (status.fieldNumber() == 1) {
              change.causeCode = static_cast<int>(status.readVarint());
            } else if (status.fieldNumber() == 2) {
              change.causeMessage = readText(status);
            } else {
              status.skip();
            }
          }
        });
        break;
      case 4: change.resumeToken = r.readBytes().toByteArray(); break;
      default: r.skip(); break;
    }
  }
  return change;
}

DocumentChange readDocumentChange(ProtoReader& r) {
  DocumentChange change;
  while (r.nextField()) {
    switch (r.fieldNumber()) {
      case 1: change.document = r.readMessage([](ProtoReader& d) { return readDocument(d); }); break;
      case 5: readRepeatedInt32(r, change.targetIds); break;
      case 6: readRepeatedInt32(r, change.removedTargetIds); break;
      default: r.skip(); break;
    }
  }
  return change;
}

// Deleted and removed documents have the same shape except for the number of the target list,
// which the caller passes: 6 for a delete, 2 for a remove.
DocumentGone readDocumentGone(ProtoReader& r, int removedField) {
  DocumentGone gone;
  while (r.nextField()) {
    if (r.fieldNumber() == 1) {
      gone.name = readText(r);
    } else if (r.fieldNumber() == removedField) {
      readRepeatedInt32(r, gone.removedTargetIds);
    } else {
      r.skip();
    }
  }
  return gone;
}

// A missing count stays 0, since proto3 does not send a zero.
ExistenceFilter readExistenceFilter(ProtoReader& r) {
  ExistenceFilter filter;
  while (r.nextField()) {
    if (r.fieldNumber() == 2) {
      filter.count = r.readVarint();
    } else {
      r.skip();
    }
  }
  return filter;
}

// A name without a slash is returned whole, and one that ends in a slash gives an empty id.
QString lastSegment(const QString& name) {
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? name : name.mid(slash + 1);
}

}  // namespace

QString FirestoreDocument::id() const { return lastSegment(name); }

ValueMap FirestoreDocument::stampedFields() const {
  if (!updateTime) return fields;
  // Stamps a copy, so `fields` stays as the server sent it and tests on it don't see the extra
  // key.
  ValueMap stamped = fields;
  stamped.set(kRecordUpdateTimeKey, Value(*updateTime));
  return stamped;
}

QString DocumentGone::id() const { return lastSegment(name); }

QString targetChangeTypeText(TargetChangeType type) {
  // Stands for `unknown` and for a number outside the enum. With no default label, a compiler can
  // warn when a new enumerator lacks a case.
  const char16_t* name = u"unknown";
  switch (type) {
    case TargetChangeType::noChange: name = u"noChange"; break;
    case TargetChangeType::add: name = u"add"; break;
    case TargetChangeType::remove: name = u"remove"; break;
    case TargetChangeType::current: name = u"current"; break;
    case TargetChangeType::reset: name = u"reset"; break;
    case TargetChangeType::unknown: break;
  }
  return QStringLiteral("TargetChangeType.") + QStringView(name).toString();
}

// The 1 is the target id that encodeAddQueryTarget sends; the two must change together.
bool TargetChange::appliesTo() const {
  return targetIds.empty() || std::find(targetIds.begin(), targetIds.end(), 1) != targetIds.end();
}

// Writes one field into a Value message that the caller has already opened. The field number
// carries the kind, which is why null is written as an explicit 0.
void writeValue(ProtoWriter& w, const Value& value) {
  switch (value.type()) {
    case Value::Type::Null: w.writeInt64(kNull, 0); return;
    case Value::Type::Bool: w.writeBool(kBoolean, value.toBool()); return;
    case Value::Type::Int: w.writeInt64(kInteger, value.toInt()); return;
    case Value::Type::Double: w.writeDouble(kDouble, value.toDouble()); return;
    case Value::Type::String: w.writeString(kString, value.toString()); return;
    case Value::Type::DateTime: {
      const QDateTime& time = value.toDateTime();
      // An invalid QDateTime has no meaningful millisecond count to send.
      if (!time.isValid()) refuseValue();
      const qint64 ms = time.toMSecsSinceEpoch();
      const qint64 seconds = floorDiv(ms, 1000);
      w.writeMessage(kTimestamp, [&](ProtoWriter& ts) {
        // For -1500 ms the seconds are -2 and the remainder is 500 ms, so nanos become
        // 500,000,000.
        writeTimestampParts(ts, seconds, (ms - seconds * 1000) * 1'000'000, false);
      });
      return;
    }
    case Value::Type::List:
      w.writeMessage(kArray, [&](ProtoWriter& array) {
        for (const Value& element : value.toList()) {
          array.writeMessage(1, [&](ProtoWriter& v) { writeValue(v, element); });
        }
      });
      return;
    case Value::Type::Map:
      w.writeMessage(kMap, [&](ProtoWriter& map) { writeFieldEntries(map, 1, value.toMap()); });
      return;
    case Value::Type::Bytes: w.writeBytes(kBytes, value.toBytes()); return;  // as read, so a write-back keeps it
  }
  // Reached only by a type without a case above, since each case returns.
  refuseValue();
}

void writeDocument(ProtoWriter& w, const FirestoreDocument& document) {
  w.writeString(1, document.name);
  writeFieldEntries(w, 2, document.fields);
  // The commit encoders use writeDocumentOf, which carries no update time. Zero parts are left out
  // here, unlike in the precondition of a merge.
  if (document.updateTime) {
    w.writeMessage(4, [&](ProtoWriter& ts) {
      const qint64 seconds = floorDiv(*document.updateTime, 1'000'000);
      writeTimestampParts(ts, seconds, (*document.updateTime - seconds * 1'000'000) * 1000, false);
    });
  }
}

Value readValue(ProtoReader& r) { return readValueAt(r, 0); }

// Reads to the end of the current message, so the reader must stand at the start of a document.
// Each field 2 adds one entry to the map, and updateTime stays empty when field 4 is absent.
FirestoreDocument readDocument(ProtoReader& r) {
  FirestoreDocument document;
  while (r.nextField()) {
    switch (r.fieldNumber()) {
      case 1: document.name = readText(r); break;
      case 2: readFieldEntry(r, document.fields, 0); break;
      case 4: document.updateTime = readUpdateTime(r); break;
      default: r.skip(); break;
    }
  }
  return document;
}

QByteArray encodeMergeCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields,
                             std::optional<qint64> ifUpdateTime, const QStringList& serverTimestampFields) {
  ProtoWriter commit;
  commit.writeString(1, database);
  writeMergeWrite(commit, documentName, fields, ifUpdateTime, serverTimestampFields);
  return commit.toBytes();
}

QByteArray encodeMergeCommitBatch(const QString& database, const OrderedMap<QString, RemoteFieldMap>& documents) {
  ProtoWriter commit;
  commit.writeString(1, database);
  // Firestore applies a commit atomically, so either all these documents change or none does.
  for (const auto& [name, fields] : documents) writeMergeWrite(commit, name, fields, std::nullopt, {});
  return commit.toBytes();
}

QByteArray encodeUpdateCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields,
                              const QStringList& serverTimestampFields) {
  // Built before the writer, so a delete marker throws before anything is encoded.
  const ValueMap plain = documentFields(fields, false);
  ProtoWriter commit;
  commit.writeString(1, database);
  commit.writeMessage(2, [&](ProtoWriter& write) {
    writeDocumentOf(write, documentName, plain);
    writeMaskPaths(write, fields);
    // Requires the document to exist; if it is missing the server fails the commit instead of
    // creating it.
    write.writeMessage(4, [](ProtoWriter& precondition) { precondition.writeBool(1, true); });
    writeServerTimestamps(write, serverTimestampFields);
  });
  return commit.toBytes();
}

QByteArray encodeReplaceCommit(const QString& database, const QString& documentName, const RemoteFieldMap& fields) {
  const ValueMap plain = documentFields(fields, false);
  ProtoWriter commit;
  commit.writeString(1, database);
  // Without a mask the server replaces the whole document: fields not named here disappear, and a
  // missing document is created.
  commit.writeMessage(2, [&](ProtoWriter& write) { writeDocumentOf(write, documentName, plain); });
  return commit.toBytes();
}

QByteArray encodeDeleteCommit(const QString& database, const QString& documentName) {
  ProtoWriter commit;
  commit.writeString(1, database);
  // Field 2 of a write is the name to delete, a plain string where an update has a document
  // message. No precondition goes with it.
  commit.writeMessage(2, [&](ProtoWriter& write) { write.writeString(2, documentName); });
  return commit.toBytes();
}

QByteArray encodeGetDocumentRequest(const QString& documentName) {
  ProtoWriter request;
  request.writeString(1, documentName);
  return request.toBytes();
}

QByteArray encodeAddQueryTarget(const QString& collectionId, const QString& database, const QString& parentName,
                                const std::optional<QByteArray>& resumeToken,
                                const std::optional<QueryFilter>& filter) {
  ProtoWriter request;
  request.writeString(1, database);
  request.writeMessage(2, [&](ProtoWriter& target) {
    target.writeMessage(2, [&](ProtoWriter& query) {
      query.writeString(1, parentName);
      query.writeMessage(2, [&](ProtoWriter& structured) {
        // Names the collection id without asking for descendants, so the query covers the
        // collection directly under `parentName`.
        structured.writeMessage(2, [&](ProtoWriter& from) { from.writeString(2, collectionId); });
        if (filter) structured.writeMessage(3, [&](ProtoWriter& where) { writeFilter(where, *filter); });
      });
    });
    // An empty token is treated like none, and the listen starts from the beginning.
    if (resumeToken && !resumeToken->isEmpty()) target.writeBytes(4, *resumeToken);
    target.writeInt64(5, 1);
  });
  return request.toBytes();
}

// The bytes are not looked at, so an empty or malformed body gives the same acknowledgement.
CommitAck decodeCommitResponse(QByteArrayView) { return CommitAck{}; }

// Text and byte values are copied out while reading, so the document may outlive `bytes`.
FirestoreDocument decodeDocument(QByteArrayView bytes) {
  ProtoReader reader(bytes);
  return readDocument(reader);
}

// The first known field decides the kind and ends the reading, as a response carries one of them.
// Input with no known field, empty input included, falls through to UnknownListenResponse.
ListenResponse decodeListenResponse(QByteArrayView bytes) {
  ProtoReader r(bytes);
  while (r.nextField()) {
    switch (r.fieldNumber()) {
      case 2: return r.readMessage([](ProtoReader& m) { return ListenResponse(readTargetChange(m)); });
      case 3: return r.readMessage([](ProtoReader& m) { return ListenResponse(readDocumentChange(m)); });
      case 4: return r.readMessage([](ProtoReader& m) { return ListenResponse(readDocumentGone(m, 6)); });
      case 5: return r.readMessage([](ProtoReader& m) { return ListenResponse(readExistenceFilter(m)); });
      case 6: return r.readMessage([](ProtoReader& m) { return ListenResponse(readDocumentGone(m, 2)); });
      default: r.skip(); break;
    }
  }
  return UnknownListenResponse{};
}

}  // namespace qv
