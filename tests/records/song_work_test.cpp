/*
 * Pins two decisions about a field's value before and after: whether the difference counts as work
 * on the song, and whether a local edit claims the row. Both run from tables of WorkCase and print
 * the field and both values on failure. The second decision is narrower: a new title or tag list
 * is work but claims nothing, while authored chart text and the deleted flag do both.
 */
#include "printers.h"
#include "records/song_fields.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Makes an empty list with list({}), which the cases need to keep apart from the null Value().
Value list(std::initializer_list<Value> values) { return Value(ValueList(values)); }

// `changed` is the answer expected from the function under test, so in the second table it means
// that the edit claims the row.
struct WorkCase {
  const char16_t* field;
  Value one;
  Value other;
  bool changed;
};

}  // namespace

TEST(SongWork, ChartCountsOnlyAuthoredContentOtherFieldsCompareDeeply) {
  // A chart is compared after its metadata lines are taken out: "{key: G}\nla" and "{key: A}\nla"
  // both leave "la". A title line is not among them and counts, as does a final line break. Null,
  // empty text and a number all stand for an empty chart. Elsewhere null differs from empty text
  // and from an empty list, list order matters and map order doesn't, 3 equals 3.0, and a key
  // holding null differs from a missing key.
  const WorkCase cases[] = {
      // Metadata lines alone, in any letter case or position, are no work.
      {u"chordproBody", Value(u"{key: G}\nla"_s), Value(u"{key: A}\nla"_s), false},
      {u"chordproBody", Value(u"la\n{Tempo: 90}\n{capo:2}"_s), Value(u"la"_s), false},
      {u"chordproBody", Value(), Value(u""_s), false},
      {u"chordproBody", Value(), Value(u"{duration: 3:00}"_s), false},
      {u"chordproBody", Value(5), Value(), false},
      {u"chordproBody", Value(u"{key: G}\nla"_s), Value(u"{key: G}\nlo"_s), true},
      {u"chordproBody", Value(u"{title: X}\nla"_s), Value(u"{title: Y}\nla"_s), true},
      {u"chordproBody", Value(u"la\n"_s), Value(u"la"_s), true},
      {u"chordproBody", Value(), Value(u"la"_s), true},
      {u"tags", list({Value(u"a"_s), Value(u"b"_s)}), list({Value(u"b"_s), Value(u"a"_s)}), true},
      {u"tags", list({Value(u"a"_s), Value(u"b"_s)}), list({Value(u"a"_s), Value(u"b"_s)}), false},
      {u"tags", list({Value(u"a"_s)}), list({Value(u"a"_s), Value(u"a"_s)}), true},
      {u"tags", list({}), Value(), true},
      {u"title", Value(), Value(u""_s), true},
      {u"title", Value(u"A"_s), Value(u"a"_s), true},
      {u"tempo", Value(3), Value(3.0), false},
      {u"deleted", Value(false), Value(true), true},
      {u"entries", Value(ValueMap{{u"a"_s, Value(1)}, {u"b"_s, list({Value(2)})}}),
       Value(ValueMap{{u"b"_s, list({Value(2.0)})}, {u"a"_s, Value(1)}}), false},
      {u"entries", Value(ValueMap{{u"a"_s, Value(1)}}), Value(ValueMap{{u"a"_s, Value(1)}, {u"b"_s, Value()}}), true},
      {u"entries", list({Value(ValueMap{{u"a"_s, Value(1)}})}), list({Value(ValueMap{{u"a"_s, Value(2)}})}), true},
  };
  for (const WorkCase& c : cases) {
    const QString field = QStringView(c.field).toString();
    EXPECT_EQ(songWorkChanged(field, c.one, c.other), c.changed)
        << field.toStdString() << ": " << c.one.debugText().toStdString() << " / " << c.other.debugText().toStdString();
    // The answer must not depend on which side is older, so each row is listed in one direction
    // only.
    EXPECT_EQ(songWorkChanged(field, c.other, c.one), c.changed) << field.toStdString() << " reversed";
  }
}

TEST(SongWork, OnlyAuthoredChartOrDeletionChangesClaimTheSong) {
  // The deleted flag claims the row in both directions, so restoring a song counts as much as
  // deleting it, but an unchanged flag doesn't. A chart edit that touches only the key line claims
  // nothing.
  const WorkCase cases[] = {
      {u"chordproBody", Value(u"la"_s), Value(u"lo"_s), true},
      {u"chordproBody", Value(u"{key: G}\nla"_s), Value(u"{key: A}\nla"_s), false},
      {u"deleted", Value(false), Value(true), true},
      {u"deleted", Value(true), Value(false), true},
      {u"deleted", Value(true), Value(true), false},
      {u"title", Value(u"Old"_s), Value(u"New"_s), false},
      {u"tags", list({Value(u"a"_s)}), list({}), false},
      {u"tagColors", Value(), Value(uR"({"rock":3})"_s), false},
      {u"spotifyUrl", Value(), Value(u"sp"_s), false},
      {u"updatedBy", Value(u"u1"_s), Value(u"u2"_s), false},
  };
  for (const WorkCase& c : cases) {
    const QString field = QStringView(c.field).toString();
    EXPECT_EQ(localEditClaimsRow(field, c.one, c.other), c.changed)
        << field.toStdString() << ": " << c.one.debugText().toStdString() << " / " << c.other.debugText().toStdString();
  }
}

TEST(SongWork, TagColourWriteNeverClaimsTheSong) {
  // Clearing the colours must claim no more than setting them, so the empty forms are tried beside
  // a filled map.
  for (const QString& colours : {uR"({"rock":3})"_s, u"{}"_s, u""_s}) {
    EXPECT_FALSE(songLocalEditClaimsRow(colours)) << colours.toStdString();
  }
}
