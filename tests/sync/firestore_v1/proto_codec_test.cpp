/*
 * Checks the protobuf wire format from both sides: the writer against fixed bytes, the reader on
 * the writer's own output and on hand-made damaged input. Reader tests call nextField() first and
 * then one read or skip that fits the wire type; a false result from nextField() means the message
 * has ended.
 */
#include "sync/firestore_v1/proto_codec.h"
#include "core/errors.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>
#include <limits>

namespace qv {
namespace {

using test::hex;

TEST(ProtoWriter, GoldenBytes) {
  struct Case {
    const char* name;
    std::function<void(ProtoWriter&)> write;
    const char* expected;
  };
  // The first byte is the field number times 8 plus the wire type, so field 2 as a varint is 10 in
  // hex. 300 is 2 * 128 + 44: the low seven bits with the continuation bit give ac, then 02
  // follows. -1 is written as 64 set bits, and at seven bits a byte that takes ten.
  const Case cases[] = {
      {"zero is still written", [](ProtoWriter& w) { w.writeInt64(2, 0); }, "1000"},
      {"300", [](ProtoWriter& w) { w.writeInt64(2, 300); }, "10ac02"},
      {"-1 takes ten bytes", [](ProtoWriter& w) { w.writeInt64(2, -1); }, "10ffffffffffffffffff01"},
      {"double little-endian", [](ProtoWriter& w) { w.writeDouble(1, 1.0); }, "09000000000000f03f"},
      {"empty message", [](ProtoWriter& w) { w.writeMessage(3, [](ProtoWriter&) {}); }, "1a00"},
      {"bool", [](ProtoWriter& w) { w.writeBool(1, true); }, "0801"},
      {"string as UTF-8", [](ProtoWriter& w) { w.writeString(1, QStringLiteral("é")); }, "0a02c3a9"},
  };
  for (const Case& c : cases) {
    ProtoWriter w;
    c.write(w);
    EXPECT_EQ(w.toBytes().toHex(), hex(c.expected).toHex()) << c.name;
  }
}

TEST(ProtoReader, VarintsRoundTrip) {
  // 127 is the last value that fits one byte and 128 the first that needs two.
  for (const qint64 value : {qint64{127}, qint64{128}, std::numeric_limits<qint64>::max(), qint64{-1}}) {
    ProtoWriter w;
    w.writeInt64(1, value);
    ProtoReader r(w.toBytes());
    ASSERT_TRUE(r.nextField());
    EXPECT_EQ(r.fieldNumber(), 1);
    EXPECT_EQ(r.wireType(), 0);
    EXPECT_EQ(r.readVarint(), value);
    EXPECT_FALSE(r.nextField());
  }
}

TEST(ProtoReader, ANestedReadLeavesTheOuterReaderBehindTheMessageEvenWhenStoppedEarly) {
  ProtoWriter w;
  w.writeMessage(1, [](ProtoWriter& inner) {
    inner.writeInt64(1, 5);
    inner.writeInt64(2, 6);
  });
  w.writeInt64(2, 7);
  const QByteArray bytes = w.toBytes();
  ProtoReader r(bytes);
  ASSERT_TRUE(r.nextField());
  const qint64 first = r.readMessage([](ProtoReader& inner) {
    inner.nextField();
    return inner.readVarint();  // the second field is never read
  });
  EXPECT_EQ(first, 5);
  ASSERT_TRUE(r.nextField());
  EXPECT_EQ(r.fieldNumber(), 2);
  EXPECT_EQ(r.readVarint(), 7);
}

TEST(ProtoReader, AGroupStartEndsTheMessage) {
  // field 1 wire type 3, then field 2 = 1
  const QByteArray bytes = hex("0b1001");
  ProtoReader r(bytes);
  ASSERT_TRUE(r.nextField());
  EXPECT_EQ(r.wireType(), 3);
  // Skipping the group moves the reader to its end, so field 2 behind it is not delivered.
  r.skip();
  EXPECT_FALSE(r.nextField());
}

TEST(ProtoReader, DamagedInputFailsWithRangeErrorAndNeverReadsPastItsLimit) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  // Lengths from 2^63 up turn negative in a signed 64-bit value, so a check against the upper
  // limit alone would let them pass.
  const Case cases[] = {
      {"length past the buffer", "0a05616263"},
      {"length of 2^63 and more", "0aff ffffffffffffffff7f"},
      {"length 2^64-1", "0affffffffffffffffff01"},
      {"varint cut off", "08ff"},
      {"eleven-byte varint", "08ffffffffffffffffffff01"},
      {"fixed 64 cut off", "0901020304"},
      {"fixed 32 skip cut off", "0d0102"},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray(c.bytes).replace(' ', ""));
    ProtoReader r(bytes);
    EXPECT_THROW(
        {
          while (r.nextField()) {
            if (r.wireType() == 1) {
              r.readDouble();
            } else {
              r.skip();
            }
          }
        },
        RangeError)
        << c.name;
  }
}

TEST(ProtoReader, ALengthPastTheEnclosingMessageFailsThoughInsideTheBuffer) {
  // outer field 1 holds 2 bytes: an inner length 5 that the buffer could
  // still cover with the bytes behind the message.
  const QByteArray bytes = hex("0a020a05") + QByteArray(8, 'x');
  // The outer message covers only 0a 05. The inner length 5 would fit the eight bytes of x behind
  // it, so the nested reader has to keep to the message's own limit.
  ProtoReader r(bytes);
  ASSERT_TRUE(r.nextField());
  EXPECT_THROW(r.readMessage([](ProtoReader& inner) {
    inner.nextField();
    return inner.readBytes();
  }),
               RangeError);
}

}  // namespace
}  // namespace qv
