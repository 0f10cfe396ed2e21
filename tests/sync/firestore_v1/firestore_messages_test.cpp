/*
 * Checks the encoding and decoding of Firestore messages on bytes alone, with no server. Requests
 * are compared with expected hex, in whole or by their tail, so that a mistake shared by writer
 * and reader can't cancel out; values also go through the writer and back. Small builders wrap a
 * value or message in the field its reader expects: readBack() for a single value,
 * listenResponse() for an answer of the listen stream. The later tests feed broken input and
 * accept two kinds of failure, RangeError and FormatError.
 */
#include "sync/firestore_v1/firestore_messages.h"
#include "core/errors.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace qv {
namespace {

using test::hex;

const QString kDatabase = QStringLiteral("projects/p/databases/(default)");
const QString kSong = kDatabase + QStringLiteral("/documents/bands/b/songs/s");

// The bytes of a message as a Value message around one field.
QByteArray valueBytes(const Value& value) {
  ProtoWriter w;
  writeValue(w, value);
  return w.toBytes();
}

// readValue() reads the length-delimited field that the reader stands on, so the bytes are wrapped
// in a field 1 and its tag is consumed first.
Value readBack(const QByteArray& valueMessage) {
  ProtoWriter outer;
  outer.writeBytes(1, valueMessage);
  const QByteArray bytes = outer.toBytes();
  ProtoReader r(bytes);
  r.nextField();
  return readValue(r);
}

// The outer field number chooses the kind of answer: in the tests below 2 is a TargetChange, 3 a
// DocumentChange, 4 and 6 a DocumentGone, 5 an ExistenceFilter.
QByteArray listenResponse(int field, const QByteArray& message) {
  ProtoWriter w;
  w.writeBytes(field, message);
  return w.toBytes();
}

// notes has no value in the document but does appear in the mask, and that is what deletes it. The
// mask closes the message: two paths of five letters, each with a tag and a length byte in front,
// make 14 bytes, the 0e after 1a. No precondition follows, so the merge may create the document.
TEST(FirestoreMessages, AMergeCommitIsExactlyTheseBytes) {
  const RemoteFieldMap fields{{QStringLiteral("title"), Value(u"A")},
                              {QStringLiteral("notes"), RemoteFieldValue::Delete}};
  EXPECT_EQ(encodeMergeCommit(kDatabase, kSong, fields).toHex(),
            "0a1e70726f6a656374732f702f6461746162617365732f2864656661756c7429125b0a490a3870726f6a656374732f702f646174"
            "6162617365732f2864656661756c74292f646f63756d656e74732f62616e64732f622f736f6e67732f73120d0a057469746c6512"
            "048a0101411a0e0a057469746c650a056e6f746573");
}

TEST(FirestoreMessages, MaskPathsAreQuotedUnlessPlain) {
  struct Case {
    QString key;
    QByteArray mask;
  };
  // Of these keys _id2 goes as it is. The others are put in backticks, with a backslash before an
  // inner backtick or backslash, so the three characters of the second key become six.
  const Case cases[] = {
      {QStringLiteral("set-list"), hex("0a0a 607365742d6c69737460")},
      {QStringLiteral("a`b"), hex("0a06 60615c606260")},
      {QStringLiteral("a\\b"), hex("0a06 60615c5c6260")},
      {QStringLiteral("_id2"), hex("0a04 5f696432")},
  };
  for (const Case& c : cases) {
    // The key is deleted and not set, so the document part holds no fields. The single length byte
    // built below is right for masks under 128 bytes; a longer one would need a varint of more
    // bytes.
    const QByteArray bytes = encodeMergeCommit(kDatabase, kSong, {{c.key, RemoteFieldValue::Delete}});
    // The write ends with the mask: tag 1a, its length, then the path.
    const QByteArray expected = QByteArray("\x1a") + char(c.mask.size()) + c.mask;
    EXPECT_TRUE(bytes.endsWith(expected)) << c.key.toStdString() << " " << bytes.toHex().toStdString();
  }
}

TEST(FirestoreMessages, AnEmptyUpdateWithAServerTimestampHasAnEmptyMaskExistsAndOneTransform) {
  const QString member = kDatabase + QStringLiteral("/documents/bands/b/members/u");
  const QByteArray bytes = encodeUpdateCommit(kDatabase, member, {}, {QStringLiteral("lastSyncedAt")});
  // From left to right: an empty mask, the demand that the document exists, and a transform of 16
  // bytes, namely the twelve letters of the name with two bytes before and two after. The mask has
  // to be sent even when empty, because Firestore takes a write without one as a replacement of
  // the whole document.
  EXPECT_TRUE(bytes.endsWith(hex("1a00 22020801 3a10 0a0c") + QByteArray("lastSyncedAt") + hex("1001")))
      << bytes.toHex().toStdString();
}

TEST(FirestoreMessages, ADeleteMarkerIsRefusedOutsideAMergeAndInsideValues) {
  const RemoteFieldMap withMarker{{QStringLiteral("a"), RemoteFieldValue::Delete}};
  // The third case has no marker: an invalid QDateTime has no time to send and must be refused
  // with the same text.
  for (const auto& encode : std::vector<std::function<void()>>{
           [&] { encodeUpdateCommit(kDatabase, kSong, withMarker); },
           [&] { encodeReplaceCommit(kDatabase, kSong, withMarker); },
           [&] { valueBytes(Value(QDateTime())); },
       }) {
    try {
      encode();
      ADD_FAILURE() << "encoded";
    } catch (const ArgumentError& e) {
      EXPECT_TRUE(e.message().startsWith(u"value")) << e.what();
      EXPECT_TRUE(e.message().contains(u"not a Firestore-encodable field value")) << e.what();
    }
  }
}

TEST(FirestoreMessages, Timestamps) {
  // Seconds and nanos of zero are left out, as proto3 does with default values, which leaves an
  // empty message.
  EXPECT_EQ(valueBytes(Value(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))).toHex(), "5200");
  // 1500 ms are split into 1 s and 500'000'000 ns.
  EXPECT_EQ(valueBytes(Value(QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC))).toHex(),
            "52080801108"
            "0cab5ee01");
  // Before the epoch the seconds are floored: -1.5 s is -2 s + 0.5 s.
  const QByteArray before = valueBytes(Value(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)));
  ProtoWriter expected;
  expected.writeMessage(10, [](ProtoWriter& ts) {
    ts.writeInt64(1, -2);
    ts.writeInt64(2, 500'000'000);
  });
  EXPECT_EQ(before.toHex(), expected.toBytes().toHex());
  EXPECT_EQ(readBack(before), Value(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)));

  // The precondition is given in microseconds: 1'123'456 become 1 s and 123'456'000 ns.
  const QByteArray conditional =
      encodeMergeCommit(kDatabase, kSong, {{QStringLiteral("a"), Value(1)}}, qint64{1'123'456});
  EXPECT_TRUE(conditional.toHex().contains("220912070801108094ef3a")) << conditional.toHex().toStdString();

  // Decoding cuts the nanos down to microseconds: 123'456'789 ns count as 123'456, and with the
  // one second that makes 1'123'456. The last three digits are dropped, not rounded.
  ProtoWriter doc;
  doc.writeString(1, kSong);
  doc.writeMessage(4, [](ProtoWriter& ts) {
    ts.writeInt64(1, 1);
    ts.writeInt64(2, 123'456'789);
  });
  const FirestoreDocument decoded = decodeDocument(doc.toBytes());
  EXPECT_EQ(decoded.updateTime, 1'123'456);
  EXPECT_EQ(decoded.id(), u"s");
  EXPECT_EQ(decoded.stampedFields(), (ValueMap{{QStringLiteral("__updateTime"), Value(qint64{1'123'456})}}));
}

TEST(FirestoreMessages, ValuesReadBackAsTheirApplicationKinds) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Value expected;
  };
  // The hex cases pin the less obvious readings: a reference becomes text, a geo point and an
  // unknown kind become null, and of two kinds in one message the later replaces the earlier.
  const Case cases[] = {
      {"empty list", valueBytes(Value(ValueList{})), Value(ValueList{})},
      {"empty map", valueBytes(Value(ValueMap{})), Value(ValueMap{})},
      {"nested",
       valueBytes(Value(ValueMap{{QStringLiteral("k"), Value(ValueList{Value(1), Value(2.5), Value(u"x")})}})),
       Value(ValueMap{{QStringLiteral("k"), Value(ValueList{Value(1), Value(2.5), Value(u"x")})}})},
      {"null", valueBytes(Value()), Value()},
      {"bool", valueBytes(Value(true)), Value(true)},
      {"negative integer", valueBytes(Value(qint64{-5})), Value(qint64{-5})},
      {"reference as text", hex("2a03616263"), Value(u"abc")},
      {"geo point as null", hex("4204 09000000"), Value()},
      {"bytes as one buffer", hex("9201 0300ff7f"), Value::bytes(hex("00ff7f"))},
      {"the last field wins", hex("0801 1005"), Value(qint64{5})},
      {"unknown kind is null", hex("a80601"), Value()},
  };
  for (const Case& c : cases) {
    const Value read = readBack(c.bytes);
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_EQ(read.type(), c.expected.type()) << c.name;
  }
  EXPECT_EQ(valueBytes(Value(ValueList{})).toHex(), "4a00");
  EXPECT_EQ(valueBytes(Value(ValueMap{})).toHex(), "3200");
}

// A peer may store a bytes value of megabytes in a band document: it is one
// buffer, read once, and written back as it came.
TEST(FirestoreMessages, AFourMebibyteBytesValue_IsOneBuffer_AndRoundTripsUnchanged) {
  QByteArray blob(4 << 20, Qt::Uninitialized);
  QRandomGenerator generator(161);
  for (char& byte : blob) byte = char(generator.bounded(256));
  ProtoWriter document;
  document.writeString(1, kSong);
  document.writeMessage(2, [&](ProtoWriter& entry) {
    entry.writeString(1, QStringLiteral("blob"));
    entry.writeMessage(2, [&](ProtoWriter& value) { value.writeBytes(18, blob); });
  });
  const QByteArray documentBytes = document.toBytes();
  ProtoWriter change;
  change.writeBytes(1, documentBytes);

  const auto decoded = decodeListenResponse(listenResponse(3, change.toBytes()));
  const FirestoreDocument& read = std::get<DocumentChange>(decoded).document;
  const Value* value = read.fields.get(QStringLiteral("blob"));
  ASSERT_TRUE(value && value->isBytes());
  EXPECT_EQ(value->toBytes(), blob);

  ProtoWriter again;
  writeDocument(again, read);
  EXPECT_EQ(again.toBytes(), documentBytes);
  // A merge base keeps it as JSON: what comes back equals the server's value.
  EXPECT_EQ(parseJson(writeJson(*value)), *value);
}

TEST(FirestoreMessages, ListenResponses) {
  // DocumentChange without a document.
  const auto change = decodeListenResponse(listenResponse(3, hex("2801")));
  ASSERT_TRUE(std::holds_alternative<DocumentChange>(change));
  EXPECT_EQ(std::get<DocumentChange>(change).document.name, u"");
  EXPECT_TRUE(std::get<DocumentChange>(change).document.fields.isEmpty());
  EXPECT_EQ(std::get<DocumentChange>(change).targetIds, std::vector<int>{1});

  const auto unknownType = decodeListenResponse(listenResponse(2, hex("0807")));
  EXPECT_EQ(std::get<TargetChange>(unknownType).type, TargetChangeType::unknown);
  EXPECT_EQ(targetChangeTypeText(TargetChangeType::noChange), u"TargetChangeType.noChange");

  // The same three ids, once packed and once with a tag each. Protobuf allows both for repeated
  // numbers, so the reader must take either.
  const auto packed = std::get<TargetChange>(decodeListenResponse(listenResponse(2, hex("0803 1203010203 2202abcd"))));
  const auto onePerTag = std::get<TargetChange>(decodeListenResponse(listenResponse(2, hex("0803 1001 1002 1003"))));
  EXPECT_EQ(packed.targetIds, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(onePerTag.targetIds, packed.targetIds);
  EXPECT_EQ(packed.type, TargetChangeType::current);
  EXPECT_EQ(packed.resumeToken, hex("abcd"));
  EXPECT_FALSE(onePerTag.resumeToken);

  const auto removed = std::get<TargetChange>(decodeListenResponse(listenResponse(2, hex("0802 1a05 0807 1201 78"))));
  EXPECT_EQ(removed.causeCode, 7);
  EXPECT_EQ(removed.causeMessage, u"x");

  // Fields 6 and 4, a removal and a deletion, end in the same type, though their target ids sit in
  // field 2 and field 6. The id is what follows the last slash.
  const auto gone = std::get<DocumentGone>(decodeListenResponse(listenResponse(6, hex("0a03612f62 1001"))));
  EXPECT_EQ(gone.id(), u"b");
  EXPECT_EQ(gone.removedTargetIds, std::vector<int>{1});
  const auto deleted = std::get<DocumentGone>(decodeListenResponse(listenResponse(4, hex("0a0161 3001"))));
  EXPECT_EQ(deleted.removedTargetIds, std::vector<int>{1});
  EXPECT_EQ(std::get<ExistenceFilter>(decodeListenResponse(listenResponse(5, hex("0801 1004")))).count, 4);
  EXPECT_TRUE(std::holds_alternative<UnknownListenResponse>(decodeListenResponse(hex("3801"))));
}

TEST(FirestoreMessages, AnEmptyResumeTokenIsNotSent) {
  const QByteArray withEmpty = encodeAddQueryTarget(
      QStringLiteral("songs"), kDatabase, kDatabase + QStringLiteral("/documents/bands/b"), QByteArray(), std::nullopt);
  const QByteArray without = encodeAddQueryTarget(
      QStringLiteral("songs"), kDatabase, kDatabase + QStringLiteral("/documents/bands/b"), std::nullopt, std::nullopt);
  EXPECT_EQ(withEmpty, without);
  const QByteArray with = encodeAddQueryTarget(
      QStringLiteral("songs"), kDatabase, kDatabase + QStringLiteral("/documents/bands/b"), hex("abcd"), std::nullopt);
  EXPECT_TRUE(with.contains(hex("2202abcd 2801")));
}

// Hostile bytes: each case fails with its error, never by reading outside
// the buffer (ASan watches).
QByteArray nested(int depth) {
  // Builds from the inside out: a bare integer, then at each step one more list around the bytes
  // so far, so nested(100) has 100 lists.
  QByteArray bytes = valueBytes(Value(1));
  for (int i = 0; i < depth; ++i) {
    ProtoWriter array;
    array.writeMessage(9, [&](ProtoWriter& a) { a.writeBytes(1, bytes); });
    bytes = array.toBytes();
  }
  return bytes;
}

// Uses writeBytes() because the text of a QString could not carry these malformed UTF-8 sequences
// into the field.
QByteArray stringValue(const QByteArray& raw) {
  ProtoWriter w;
  w.writeBytes(17, raw);
  return w.toBytes();
}

QByteArray timestampValue(qint64 seconds, qint64 nanos) {
  ProtoWriter w;
  w.writeMessage(10, [&](ProtoWriter& ts) {
    ts.writeInt64(1, seconds);
    ts.writeInt64(2, nanos);
  });
  return w.toBytes();
}

// Decodes stands for the absence of an exception, even where the reader gave up on the rest of the
// message.
enum class Outcome { Range, Format, Decodes };

TEST(FirestoreMessages, HostileValuesFailWithTheirErrors) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Outcome outcome;
  };
  // Two limits are pinned from both sides. 100 nested lists decode and 101 do not. Times may lie
  // up to 8'640'000'000'000 s after the epoch, which is 100'000'000 days of 86'400 s; that second
  // itself passes, but a fraction on top of it fails.
  const Case cases[] = {
      {"string length past the buffer", hex("8a0105 6162"), Outcome::Range},
      {"negative length", hex("8a01ffffffffffffffff80 01"), Outcome::Range},
      {"varint of eleven bytes", hex("10ffffffffffffffffffff01"), Outcome::Range},
      {"cut-off varint", hex("10ff"), Outcome::Range},
      {"double cut off", hex("19000000"), Outcome::Range},
      {"fixed 32 skip cut off", hex("7d0000"), Outcome::Range},
      {"a group abandons the message", hex("a301 10"), Outcome::Decodes},
      {"wire type 7 abandons the message", hex("a701 10"), Outcome::Decodes},
      {"100 levels", nested(100), Outcome::Decodes},
      {"101 levels", nested(101), Outcome::Range},
      {"C3 at the end", stringValue(hex("61c3")), Outcome::Format},
      {"overlong C0 80", stringValue(hex("c080")), Outcome::Format},
      {"surrogate ED A0 80", stringValue(hex("eda080")), Outcome::Format},
      {"past U+10FFFF", stringValue(hex("f4908080")), Outcome::Format},
      {"four-byte ok", stringValue(hex("f09f8eb8")), Outcome::Decodes},
      // Past runs of ASCII read eight bytes at a time, at and off a word's edge.
      {"overlong after 8 ASCII", stringValue("abcdefgh" + hex("c080")), Outcome::Format},
      {"surrogate inside the third word", stringValue("abcdefghijklmnopq" + hex("eda080") + "abcd"), Outcome::Format},
      {"cut off after 16 ASCII", stringValue("abcdefghijklmnop" + hex("e282")), Outcome::Format},
      {"two-byte between ASCII runs ok", stringValue("abcdefghij" + hex("c3a9") + "klmnopqrstuvw"), Outcome::Decodes},
      {"seconds past the range", timestampValue(8'640'000'000'001, 0), Outcome::Range},
      {"seconds far past the range", timestampValue(std::numeric_limits<qint64>::max(), 0), Outcome::Range},
      {"seconds at the range", timestampValue(8'640'000'000'000, 0), Outcome::Decodes},
      {"nanos past the range", timestampValue(8'640'000'000'000, 999'999'999), Outcome::Range},
      {"seconds before the range", timestampValue(-8'640'000'000'001, 0), Outcome::Range},
  };
  for (const Case& c : cases) {
    Outcome got = Outcome::Decodes;
    try {
      readBack(c.bytes);
    } catch (const RangeError&) {
      got = Outcome::Range;
    } catch (const FormatError&) {
      got = Outcome::Format;
    }
    EXPECT_EQ(got, c.outcome) << c.name;
  }
}

// Golden server answers whose every prefix and many mutations are decoded.
std::vector<QByteArray> goldenResponses() {
  FirestoreDocument doc;
  doc.name = kSong;
  doc.fields.set(QStringLiteral("title"), Value(u"Ünïcode"));
  doc.fields.set(QStringLiteral("n"), Value(qint64{-3}));
  doc.fields.set(QStringLiteral("d"), Value(2.5));
  doc.fields.set(QStringLiteral("at"), Value(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC)));
  doc.fields.set(QStringLiteral("m"), Value(ValueMap{{QStringLiteral("l"), Value(ValueList{Value(true), Value()})}}));
  doc.updateTime = 1'700'000'000'123'456;
  ProtoWriter change;
  change.writeMessage(1, [&](ProtoWriter& d) { writeDocument(d, doc); });
  change.writeBytes(5, hex("01"));
  ProtoWriter target;
  target.writeInt64(1, 2);
  target.writeBytes(2, hex("01"));
  target.writeMessage(3, [](ProtoWriter& s) {
    s.writeInt64(1, 7);
    s.writeString(2, QStringLiteral("denied"));
  });
  target.writeBytes(4, hex("0102030405"));
  // The last entry is a request and not an answer: well-formed protobuf whose fields mean
  // something else to both decoders.
  return {listenResponse(3, change.toBytes()), listenResponse(2, target.toBytes()),
          listenResponse(6, hex("0a03612f62 1001")), listenResponse(5, hex("0801 1004")),
          encodeMergeCommit(kDatabase, kSong, {{QStringLiteral("a"), Value(ValueList{Value(1)})}})};
}

// Both decoders get the bytes, the second one only when the first has not thrown. The two error
// types count as clean; a read past the buffer does not show in the result and is left to ASan.
bool decodesOrFailsCleanly(const QByteArray& bytes) {
  try {
    decodeListenResponse(bytes);
    decodeDocument(bytes);
    return true;
  } catch (const RangeError&) {
    return true;
  } catch (const FormatError&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(FirestoreMessages, EveryPrefixAndTenThousandMutationsDecodeOrFailCleanly) {
  const auto golden = goldenResponses();
  for (const QByteArray& message : golden) {
    for (qsizetype cut = 0; cut <= message.size(); ++cut) {
      // A copy of exactly the prefix, so that ASan sees a read past its end.
      const QByteArray prefix(message.constData(), cut);
      EXPECT_TRUE(decodesOrFailsCleanly(prefix)) << "cut at " << cut;
    }
  }
  // The fixed seed makes the mutation number in a failure message lead to the same bytes again.
  QRandomGenerator random(45);
  for (int i = 0; i < 10'000; ++i) {
    // The index goes round the five golden messages, so each gets 2'000 of the 10'000 mutations.
    // The copy detaches when its byte is changed, which leaves golden intact for the next round.
    QByteArray mutated = golden[static_cast<size_t>(i) % golden.size()];
    mutated[random.bounded(static_cast<int>(mutated.size()))] = static_cast<char>(random.bounded(256));
    EXPECT_TRUE(decodesOrFailsCleanly(QByteArray(mutated.constData(), mutated.size()))) << "mutation " << i;
  }
}

}  // namespace
}  // namespace qv
