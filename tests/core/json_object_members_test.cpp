/*
 * Holds the flat member reading of JSON objects to the behaviour of parseJson and writeJson. Texts
 * go through parseJsonObjectMembers and back through writeJsonObjectMembers, and the written forms
 * are compared, because these show order and number kinds. Further tests cover what a map cannot
 * show, such as repeated keys, then input that is no object, the nesting limit and the member
 * bound of parseJson.
 */
#include "core/json_object_members.h"

#include "core/errors.h"

#include <gtest/gtest.h>
#include <limits>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(JsonObjectMembers, ReadsAndWritesObjectsAsParseJsonAndWriteJsonDo) {
  const char16_t* texts[] = {
      u"{}",
      u"{\"z\": 1, \"a\": 3.0, \"m\": [true, null, \"x\"]}",
      u"{\"n\":{\"b\":1,\"a\":[{\"y\":2,\"x\":1}]},\"e\":[]}",
      u"{\"big\":18446744073709551615,\"min\":-9223372036854775808,\"f\":1e3,\"h\":-0.5}",
      u"{\"\\u00e9\\ud83d\\ude00\":\"q\\\"b\\\\n\\n\",\"k\\\"ey\":\"\"}",
  };
  for (const char16_t* raw : texts) {
    const QString text = QStringView(raw).toString();
    SCOPED_TRACE(text.toStdString());
    const auto members = parseJsonObjectMembers(text);
    ASSERT_TRUE(members);
    const Value whole = parseJson(text);
    // No text here repeats a key, so both readings must count the same members.
    ASSERT_EQ(qsizetype(members->size()), whole.toMap().size());
    // The written forms tell 3 from 3.0, so they compare kinds as well.
    EXPECT_EQ(writeJsonObjectMembers(*members), writeJson(whole));
  }
}

TEST(JsonObjectMembers, KeepsEveryMemberInTextOrder) {
  const auto members = parseJsonObjectMembers(u"{\"b\":1,\"a\":2,\"b\":3}"_s);
  ASSERT_TRUE(members);
  // The second "b" stays a member of its own: three entries, not two.
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].first, u"b"_s);
  EXPECT_EQ((*members)[1].first, u"a"_s);
  EXPECT_EQ((*members)[2].first, u"b"_s);
  EXPECT_EQ((*members)[2].second, Value(3));
  EXPECT_EQ(writeJsonObjectMembers(*members), u"{\"b\":1,\"a\":2,\"b\":3}"_s);
}

TEST(JsonObjectMembers, OtherJsonIsNoObjectAndBadTextFails) {
  // Valid JSON of another kind gives nullopt; the exception is kept for text that is not JSON at
  // all, which includes anything after the closing brace, as in "{} x".
  for (const char16_t* other : {u"[1]", u"[{\"a\":1}]", u"3", u"\"x\"", u"null", u" true "}) {
    EXPECT_EQ(parseJsonObjectMembers(QStringView(other).toString()), std::nullopt)
        << QStringView(other).toString().toStdString();
  }
  for (const char16_t* bad : {u"", u"{", u"{\"a\":1,}", u"x", u"{} x", u"{\"a\" 1}"}) {
    EXPECT_THROW(parseJsonObjectMembers(QStringView(bad).toString()), FormatError)
        << QStringView(bad).toString().toStdString();
  }
}

TEST(JsonObjectMembers, NestingBeyondTheLimitFails) {
  // The object counts as one level and the lists as the rest: nested(3) is {"a":[[]]}.
  const auto nested = [](int depth) {
    return QStringLiteral("{\"a\":") + QString(depth - 1, u'[') + QString(depth - 1, u']') + u'}';
  };
  const auto members = parseJsonObjectMembers(nested(kMaxJsonDepth));
  ASSERT_TRUE(members);
  // The nested text has no spaces, so it must come back unchanged.
  EXPECT_EQ(writeJsonObjectMembers(*members), nested(kMaxJsonDepth));
  for (int depth : {kMaxJsonDepth + 1, 18000})
    EXPECT_THROW(parseJsonObjectMembers(nested(depth)), FormatError) << depth;
}

TEST(JsonObjectMembers, WritingANonFiniteNumberFails) {
  const JsonMembers members{{u"x"_s, Value(std::numeric_limits<double>::infinity())}};
  EXPECT_THROW(writeJsonObjectMembers(members), ArgumentError);
}

TEST(BoundedParseJson, RefusesAnyObjectWithMoreMembersThanTheBound) {
  // With a bound of 2: each object counts its own members as written, and
  // list elements are no members.
  const struct {
    const char16_t* text;
    // Repeated keys count each time: three times "a" is refused under a bound of 2.
    bool refused;
  } cases[] = {
      {u"{\"a\":1,\"b\":2}", false},
      {u"{\"a\":{\"x\":1,\"y\":2},\"b\":[1,2,3,4,5]}", false},
      {u"[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2},{}]", false},
      {u"{\"a\":1,\"b\":2,\"c\":3}", true},
      {u"{\"a\":1,\"a\":2,\"a\":3}", true},
      {u"{\"a\":{\"x\":1,\"y\":2,\"z\":3}}", true},
      {u"[[{\"a\":{\"x\":1},\"b\":2,\"c\":3}]]", true},
  };
  for (const auto& c : cases) {
    const QString text = QStringView(c.text).toString();
    SCOPED_TRACE(text.toStdString());
    if (c.refused) {
      EXPECT_THROW(parseJson(text, 2), FormatError);
    } else {
      // A text within the bound must read exactly as it does without one.
      EXPECT_EQ(writeJson(parseJson(text, 2)), writeJson(parseJson(text)));
    }
  }
  // Without the bound any size is read; with it, nesting stays bounded too.
  EXPECT_EQ(parseJson(u"{\"a\":1,\"b\":2,\"c\":3}"_s).toMap().size(), 3);
  // These lists hold no members, so only the depth can be the reason for the refusal.
  EXPECT_THROW(parseJson(QString(kMaxJsonDepth + 1, u'[') + QString(kMaxJsonDepth + 1, u']'), 2), FormatError);
}
