// The details of a song row in the setlist detail list: the song's own
// key, capo, tempo and time, and the setlist's overrides drawn in the
// accent colour beside the song's value.

#include "screens/setlists/setlist_entry_tile.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// One expected segment of the row. accent covers the whole look of an override: the loop below
// expects both the accent colour and the demi-bold weight exactly where it is true.
struct Shown {
  RowDetailKind kind;
  QString text;
  std::optional<QString> songValue;
  bool accent;
};

struct DetailCase {
  const char* name;
  SetlistEntry entry;
  SongSummary song;
  bool compact;
  ChordNotation notation;
  std::vector<Shown> shown;
};

TEST(EntryDetails, OverridesShowInTheAccentBesideTheSongsOwnValue) {
  const QColor accent(0xff, 0x80, 0x00);
  const SongSummary g{.id = u"s"_s, .songKey = u"G"_s, .tempo = 96, .capo = 2, .durationSeconds = 200};
  // Only the capo is set, and to 0, so there is no key, tempo or time of the song's own. The third
  // case therefore expects overrides without a song value beside them and no time segment at the
  // end.
  const SongSummary bare{.id = u"s"_s, .capo = 0};
  const std::vector<DetailCase> cases{
      {"no overrides",
       {.songId = u"s"_s},
       g,
       false,
       ChordNotation::standard,
       {{RowDetailKind::songKey, u"G"_s, {}, false},
        {RowDetailKind::capo, u"Capo 2"_s, {}, false},
        {RowDetailKind::tempo, u"96 bpm"_s, {}, false},
        {RowDetailKind::time, u"3:20"_s, {}, false}}},
      {"every override, compact: the tempo without its unit",
       {.songId = u"s"_s, .keyOverride = u"A"_s, .tempoOverride = 120, .capoOverride = 4},
       g,
       true,
       ChordNotation::standard,
       {{RowDetailKind::songKey, u"A"_s, u"G"_s, true},
        {RowDetailKind::capo, u"4"_s, u"2"_s, true},
        {RowDetailKind::tempo, u"120"_s, u"96"_s, true},
        {RowDetailKind::time, u"3:20"_s, {}, false}}},
      {"a song without values: the overrides stand alone, capo 0 is no song value",
       {.songId = u"s"_s, .keyOverride = u"D"_s, .tempoOverride = 80, .capoOverride = 1},
       bare,
       false,
       ChordNotation::standard,
       {{RowDetailKind::songKey, u"D"_s, {}, true},
        {RowDetailKind::capo, u"1"_s, {}, true},
        {RowDetailKind::tempo, u"80 bpm"_s, {}, true}}},
      {"keys in the chosen notation",
       {.songId = u"s"_s, .keyOverride = u"B"_s},
       g,
       false,
       ChordNotation::german,
       {{RowDetailKind::songKey, u"H"_s, u"G"_s, true},
        {RowDetailKind::capo, u"Capo 2"_s, {}, false},
        {RowDetailKind::tempo, u"96 bpm"_s, {}, false},
        {RowDetailKind::time, u"3:20"_s, {}, false}}},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<RowDetailSegment> segments = entryDetailSegments(c.entry, c.song, c.compact, c.notation, accent);
    // The sizes must agree before the loop, which reads c.shown at the index of each segment.
    ASSERT_EQ(segments.size(), c.shown.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      const RowDetailSegment& segment = segments.at(i);
      EXPECT_EQ(segment.kind, c.shown.at(i).kind);
      // The table gives an overridden capo as its bare number and the word is added here:
      // capoOverride 4 is listed as "4" and compared as "Capo 4". A song's own capo is already
      // listed as "Capo 2". Joining prefix and text leaves open where the segment splits them.
      EXPECT_EQ(
          segment.prefix + segment.text,
          (segment.kind == RowDetailKind::capo && c.shown.at(i).accent ? u"Capo "_s : QString()) + c.shown.at(i).text);
      EXPECT_EQ(segment.songValue, c.shown.at(i).songValue);
      // Comparing optionals makes an unset colour count as not accented, so a song's own value
      // drawn in the accent fails here too.
      EXPECT_EQ(segment.color == std::optional<QColor>(accent), c.shown.at(i).accent);
      EXPECT_EQ(segment.weight == std::optional<int>(QFont::DemiBold), c.shown.at(i).accent);
    }
  }
}

}  // namespace
