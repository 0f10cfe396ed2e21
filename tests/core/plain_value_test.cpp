/*
 * Fixes how plain values compare, how they are written to and read from JSON, and how the ordered
 * map keeps its keys. Values are built directly or parsed from text, then compared with each other
 * or with the exact written form. Equality and writing differ on purpose: 3 equals 3.0, yet each
 * keeps its own written form through a round trip. Failures are told apart by type: FormatError
 * for bad text or too deep nesting, ArgumentError for numbers JSON lacks, StateError for a read as
 * the wrong type.
 */
#include "core/plain_value.h"
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(PlainValue, DeepEqualityTreatsIntAndDoubleByValue) {
  ValueMap a{{u"n"_s, Value(3)}, {u"l"_s, Value(ValueList{Value(1), Value(u"x"_s)})}};
  ValueMap b{{u"n"_s, Value(3.0)}, {u"l"_s, Value(ValueList{Value(1.0), Value(u"x"_s)})}};
  EXPECT_EQ(Value(a), Value(b));
  EXPECT_EQ(Value(3), Value(3.0));
  EXPECT_NE(Value(3), Value(3.5));
  EXPECT_NE(Value(3), Value(u"3"_s));
  // Only int and double mix; a bool equals no number.
  EXPECT_NE(Value(true), Value(1));
  EXPECT_EQ(Value(), Value(nullptr));
  EXPECT_NE(Value(), Value(false));
  // Maps compare by members; the written order is kept but is no difference.
  ValueMap ab{{u"a"_s, Value(1)}, {u"b"_s, Value(2)}};
  ValueMap ba{{u"b"_s, Value(2)}, {u"a"_s, Value(1)}};
  // The extra member holds null, so a missing member must not pass for a null one. Both directions
  // are compared below, since a check of one side's members alone would miss it.
  ValueMap abc{{u"a"_s, Value(1)}, {u"b"_s, Value(2)}, {u"c"_s, Value()}};
  EXPECT_EQ(Value(ab), Value(ba));
  EXPECT_NE(Value(ab), Value(abc));
  EXPECT_NE(Value(abc), Value(ab));
  EXPECT_EQ(writeJson(Value(ba)), u"{\"b\":2,\"a\":1}"_s);
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1704067200123, Qt::UTC);
  EXPECT_EQ(Value(t), Value(QDateTime(t)));
}

// Bytes are one buffer; their JSON form is the list of their byte values,
// which they equal, so a stored copy compares with the live one.
TEST(PlainValue, BytesEqualTheirJsonForm_AndNothingElse) {
  // The length is given because the first byte is zero; read as a C string the literal would be
  // empty.
  const Value bytes = Value::bytes(QByteArray("\x00\xff\x7f", 3));
  EXPECT_EQ(writeJson(bytes), u"[0,255,127]"_s);
  EXPECT_EQ(parseJson(writeJson(bytes)), bytes);
  EXPECT_EQ(bytes, Value::bytes(QByteArray("\x00\xff\x7f", 3)));
  EXPECT_NE(bytes, Value::bytes(QByteArray("\x00\xff", 2)));
  EXPECT_NE(bytes, Value(ValueList{Value(0), Value(255), Value(128)}));
  // Equality with a list asks for ints here: 255.0 does not match the byte 255, although Value(3)
  // equals Value(3.0).
  EXPECT_NE(bytes, Value(ValueList{Value(0), Value(255.0), Value(127)}));
  EXPECT_NE(bytes, Value(u"\u0000\u00ff\u007f"_s));
  EXPECT_EQ(bytes.debugText(), u"<3 bytes>"_s);
  // Equal to a list, but not stored as one, so it cannot be read as one.
  EXPECT_THROW((void)bytes.toList(), StateError);
}

TEST(PlainValue, JsonRoundTripKeepsOrderAndNumberKinds) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"{\"z\": 1, \"a\": 3.0, \"m\": [true, null, \"x\"]}", u"{\"z\":1,\"a\":3.0,\"m\":[true,null,\"x\"]}"},
      {u"3", u"3"},
      {u"3.0", u"3.0"},
      {u"-0.5", u"-0.5"},
      {u"1e3", u"1000.0"},
      {u"1704067200123", u"1704067200123"},
      {u"18446744073709551615", u"1.8446744073709552e+19"},
      {u"\"caf\u00E9 \\u00e9 \\\"q\\\" \\n\"", u"\"caf\u00E9 \u00E9 \\\"q\\\" \\n\""},
      {u"[]", u"[]"},
      {u"{}", u"{}"},
      {u"{\"songId\":\"s\",\"order\":0}", u"{\"songId\":\"s\",\"order\":0}"},
  };
  // An exponent makes a double, so 1e3 is written as 1000.0. 18446744073709551615 is beyond a
  // signed 64-bit integer and turns into a rounded double, while 1704067200123 fits and stays
  // exact.
  for (const auto& c : cases) {
    EXPECT_EQ(writeJson(parseJson(QStringView(c.in).toString())), QStringView(c.out).toString())
        << QStringView(c.in).toString().toStdString();
  }
  const Value parsed = parseJson(u"{\"i\": 3, \"d\": 3.0}"_s);
  EXPECT_TRUE(parsed.member(u"i"_s)->isInt());
  EXPECT_TRUE(parsed.member(u"d"_s)->isDouble());
  // An absent member is a null pointer, not a null value.
  EXPECT_EQ(parsed.member(u"missing"_s), nullptr);
}

TEST(PlainValue, WritesBuiltValuesAndRefusesWhatJsonCannotHold) {
  ValueMap m;
  m.set(u"b"_s, Value(2));
  m.set(u"a"_s, Value(ValueList{Value(1.5), Value(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))}));
  m.set(u"b"_s, Value(7));  // replacing keeps the position
  EXPECT_EQ(writeJson(Value(m)), u"{\"b\":7,\"a\":[1.5,\"1970-01-01T00:00:00.000Z\"]}"_s);
  EXPECT_THROW(writeJson(Value(std::nan(""))), ArgumentError);
  // The number sits inside a list, so the check has to reach nested values too.
  EXPECT_THROW(writeJson(Value(ValueList{Value(INFINITY)})), ArgumentError);
}

TEST(PlainValue, BadJsonAndWrongTypesThrow) {
  for (const char16_t* bad : {u"", u"{", u"[1,]", u"{'a':1}", u"nul", u"not json"}) {
    EXPECT_THROW(parseJson(QStringView(bad).toString()), FormatError) << QStringView(bad).toString().toStdString();
  }
  EXPECT_THROW(Value(u"x"_s).toInt(), StateError);
  // A fraction is refused, not cut to 3.
  EXPECT_THROW(Value(3.5).toInt(), StateError);
  EXPECT_DOUBLE_EQ(Value(3).toDouble(), 3.0);
  EXPECT_THROW(Value().toMap(), StateError);
}

namespace {
// `depth` lists inside each other, innermost holding 1: "[[1]]" for 2.
QString nestedLists(int depth) { return QString(depth, u'[') + u'1' + QString(depth, u']'); }
// Alternates lists and maps from the inside out, so both kinds count as levels: depth 2 gives
// {"k":[1]}.
Value nestedValue(int depth) {
  Value v(1);
  for (int i = 0; i < depth; ++i) v = (i % 2) ? Value(ValueMap{{u"k"_s, v}}) : Value(ValueList{v});
  return v;
}
}  // namespace

TEST(PlainValue, NestingBeyondTheLimitIsRefusedReadingAndWriting) {
  EXPECT_EQ(writeJson(parseJson(nestedLists(kMaxJsonDepth))), nestedLists(kMaxJsonDepth));
  EXPECT_NO_THROW(writeJson(nestedValue(kMaxJsonDepth)));
  // 18,000 levels used to recurse until the stack ran out.
  for (int depth : {kMaxJsonDepth + 1, 18000}) {
    SCOPED_TRACE(depth);
    EXPECT_THROW(parseJson(nestedLists(depth)), FormatError);
    // The object takes one level and the lists depth - 1, so the total is again one beyond the
    // limit or 18000.
    EXPECT_THROW(parseJson(QStringLiteral("{\"a\":") + nestedLists(depth - 1) + u'}'), FormatError);
  }
  EXPECT_THROW(writeJson(nestedValue(kMaxJsonDepth + 1)), FormatError);
  // Brackets inside a string are no nesting.
  EXPECT_EQ(parseJson(u'"' + QString(20000, u'[') + u'"').toString().size(), 20000);
}

TEST(OrderedMap, KeepsInsertionOrderThroughChanges) {
  OrderedMap<QString, int> m;
  m.set(u"c"_s, 1);
  m.set(u"a"_s, 2);
  EXPECT_TRUE(m.putIfAbsent(u"b"_s, 3));
  EXPECT_FALSE(m.putIfAbsent(u"c"_s, 9));
  // Assigning through the index changes the value and leaves "a" in its place.
  m[u"a"_s] = 5;
  EXPECT_EQ(m.keys(), (std::vector<QString>{u"c"_s, u"a"_s, u"b"_s}));
  EXPECT_TRUE(m.remove(u"c"_s));
  EXPECT_FALSE(m.remove(u"c"_s));
  // A removed key that is set again goes to the end, not back to its old first place.
  m.set(u"c"_s, 1);
  EXPECT_EQ(m.keys(), (std::vector<QString>{u"a"_s, u"b"_s, u"c"_s}));
  EXPECT_EQ(*m.get(u"a"_s), 5);
  EXPECT_EQ(m.get(u"zz"_s), nullptr);
}
