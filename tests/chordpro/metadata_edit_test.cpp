/*
 * Checks how metadata directives in chart text are read, written, dropped and merged, and how
 * references to metadata are filled in for display. The text functions work line by line on the
 * raw chart, so the expected strings pin spacing and line breaks as well as values. The merge
 * tests pass a base, a carried and a chosen version of one field. The reference tests run on
 * parsed songs and compare the text forms of their lines.
 */
#include "chordpro/metadata_edit.h"

#include "chordpro/chordpro_parser.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Flattens an optional Value so that a failed comparison shows plain text, while an absent result
// stays distinct from an empty one.
std::optional<QString> text(const std::optional<Value>& value) {
  if (!value) return std::nullopt;
  return value->toString();
}

// Runs the merge on the chart body field. The result is dereferenced unchecked, so use this just
// for cases where the merge gives a value; the absent cases below call the function directly.
QString chordproBody(const std::optional<QString>& base, const std::optional<QString>& carried, const QString& chosen) {
  // Keeps a missing side missing instead of turning it into an empty text.
  const auto asValue = [](const std::optional<QString>& t) { return t ? std::optional<Value>(*t) : std::nullopt; };
  return reconcileSongDirectives(u"chordproBody"_s, asValue(base), asValue(carried), Value(chosen))->toString();
}

// The text forms of every line of a chart's sections, in order.
QStringList shownLines(const ChordProSongPtr& song) {
  QStringList out;
  for (const auto& section : song->sections()) {
    for (const auto& line : section->lines()) out << line->toString();
  }
  return out;
}

}  // namespace

// A line without a colon carries no value, so {key: A} followed by {key} still gives A. An empty
// value is a value: {key:   } gives an empty string, not nullopt. The closing brace is the last
// one on the line, which is why {key: G}} gives G}. Short names such as k are not resolved to key,
// and a directive must start its line apart from blanks. The a.b cases show that a dot in the name
// is no wildcard.
TEST(DirectiveValue, LastLineWithColonWinsNamesMatchLiterally) {
  struct Case {
    QString text;
    QString name;
    std::optional<QString> value;
  } cases[] = {
      {u"{key: G}\n{key: A}"_s, u"key"_s, u"A"_s}, {u"{key}"_s, u"key"_s, std::nullopt},
      {u"{K: G}"_s, u"key"_s, std::nullopt},       {u"{t: X}"_s, u"title"_s, std::nullopt},
      {u"{key:   }"_s, u"key"_s, u""_s},           {u"{key: G}}"_s, u"key"_s, u"G}"_s},
      {u"  { KEY : G }  "_s, u"key"_s, u"G"_s},    {u"{key: G}\r\nla"_s, u"key"_s, u"G"_s},
      {u"{key: A}\n{key}"_s, u"key"_s, u"A"_s},    {u"{axb: 1}"_s, u"a.b"_s, std::nullopt},
      {u"{a.b: 1}"_s, u"a.b"_s, u"1"_s},           {u"x {key: G}"_s, u"key"_s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(directiveValue(c.text, c.name), c.value) << c.text.toStdString();
}

// QString may hold surrogates without a partner. Names must match unit by unit, so a high
// surrogate is not equal to a low one, and no conversion on the way may throw or merge them.
TEST(DirectiveValue, LoneSurrogatesInNamesAndTextsAreUnitsLikeAnyOther) {
  const QString high(QChar(char16_t(0xD800)));
  const QString low(QChar(char16_t(0xDC00)));
  struct Case {
    QString text;
    QString name;
    std::optional<QString> value;
  } cases[] = {
      {u"{"_s + high + u": 1}"_s, high, u"1"_s},
      {u"{"_s + low + u"x: 2}"_s, low + u"x"_s, u"2"_s},
      {u"{k"_s + high + u": 3}"_s, u"k"_s + low, std::nullopt},
      {u"{key: "_s + low + high + u"}"_s, u"key"_s, low + high},
      {u"{"_s + high + low + u": 4}"_s, high + low, u"4"_s},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(EXPECT_EQ(directiveValue(c.text, c.name), c.value)) << c.text.toStdString();
    // Presence and value agree here because each directive in these cases has a colon; for a bare
    // directive they differ.
    EXPECT_NO_THROW(EXPECT_EQ(hasMetadataDirective(c.text, c.name), c.value.has_value()));
    EXPECT_NO_THROW(setMetadataDirective(c.text, c.name, u"v"_s));
  }
}

// Unlike directiveValue, presence needs no colon. The name must still be that of a directive: the
// word in a lyric line does not count.
TEST(HasMetadataDirective, BareDirectiveCounts) {
  EXPECT_TRUE(hasMetadataDirective(u"{duration}"_s, u"duration"_s));
  EXPECT_TRUE(hasMetadataDirective(u"x\n{ Duration : 3:45 }"_s, u"duration"_s));
  EXPECT_FALSE(hasMetadataDirective(u"la"_s, u"duration"_s));
  EXPECT_FALSE(hasMetadataDirective(u"duration of {time}"_s, u"duration"_s));
}

// With no tempo line, the new one goes after the leading run of directives. A blank line, a lyric,
// a section opener or the {x1: y} line ends that run, while a comment directive belongs to it. An
// existing line is replaced whole, including its carriage return, so {Tempo: 80}\r\n becomes
// {tempo:90}\n. Line endings elsewhere stay as they were.
TEST(SetMetadataDirective, ReplacesOneLineOrInsertsAtEndOfHeader) {
  struct Case {
    QString text;
    QString expected;
  } cases[] = {
      {u"{title: X}\n{artist: Y}\n\n[G]la"_s, u"{title: X}\n{artist: Y}\n{tempo:90}\n\n[G]la"_s},
      {u"[G]la"_s, u"{tempo:90}\n[G]la"_s},
      {u"{start_of_verse}\n[G]la"_s, u"{tempo:90}\n{start_of_verse}\n[G]la"_s},
      {u"{title: X}\n{x1: y}\nla"_s, u"{title: X}\n{tempo:90}\n{x1: y}\nla"_s},
      {u"{title: X}\n{c: intro}\n{soc}\nla"_s, u"{title: X}\n{c: intro}\n{tempo:90}\n{soc}\nla"_s},
      {u"{title: X}\r\nla\r\n"_s, u"{title: X}\r\n{tempo:90}\nla\r\n"_s},
      {u""_s, u"{tempo:90}\n"_s},
      {u"{title: X}\n{Tempo: 80}\r\n{tempo: 70}"_s, u"{title: X}\n{tempo:90}\n{tempo: 70}"_s},
      {u"{tempo}\nla"_s, u"{tempo:90}\nla"_s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setMetadataDirective(c.text, u"tempo"_s, u"90"_s), c.expected) << c.text.toStdString();
  }
}

TEST(SetMetadataDirective, FirstOrLastOfSeveralAndLiteralNames) {
  const QString twoKeys = u"{key: G}\nx\n{key: A}"_s;
  // The first match is replaced by default and the last one when the final argument is true. A
  // bare {key} counts as a match, although it has no value.
  EXPECT_EQ(setMetadataDirective(twoKeys, u"key"_s, u"B"_s), u"{key:B}\nx\n{key: A}"_s);
  EXPECT_EQ(setMetadataDirective(twoKeys, u"key"_s, u"B"_s, true), u"{key: G}\nx\n{key:B}"_s);
  EXPECT_EQ(setMetadataDirective(u"{key}\n{key: A}"_s, u"key"_s, u"B"_s), u"{key:B}\n{key: A}"_s);
  // The dot does not match the x of axb, so a second line is added. The text had no final line
  // break, so one is put in before it.
  EXPECT_EQ(setMetadataDirective(u"{axb: 1}"_s, u"a.b"_s, u"2"_s), u"{axb: 1}\n{a.b:2}"_s);
  // The value is written as given, with its spaces, and an unbalanced parenthesis in the name is
  // plain text.
  EXPECT_EQ(setMetadataDirective(u"{a(b: 1}"_s, u"a(b"_s, u" 2 "_s), u"{a(b: 2 }"_s);
}

// The last two arguments are the time before and after the dialog. When both are 3/4 the line
// keeps its original spacing, which shows that it was not rewritten. A missing earlier time
// differs from 4/4, so that case writes a time line after the tempo line.
TEST(ApplyTempoResult, TimeChangesOnlyWhenTheDialogChangedIt) {
  const QString chart = u"{tempo: 80}\n{time: 3/4}"_s;
  EXPECT_EQ(applyTempoResult(chart, 96, u"3/4"_s, u"6/8"_s), u"{tempo:96}\n{time:6/8}"_s);
  EXPECT_EQ(applyTempoResult(chart, 96, u"3/4"_s, u"3/4"_s), u"{tempo:96}\n{time: 3/4}"_s);
  EXPECT_EQ(applyTempoResult(u"la"_s, 120, std::nullopt, u"4/4"_s), u"{tempo:120}\n{time:4/4}\nla"_s);
}

// In t the lines {capo: 2}, {Capo:3} and {meta: capo 1} all count as capo lines. With capo 3 they
// collapse into one line after the title, and with 0 they vanish. The capo line inside the tab is
// content and stays both times.
TEST(SetSongCapo, RemovesCapoLinesOutsideTabsAndWritesOneWhereTheFirstStood) {
  const QString t = u"{title: X}\n{capo: 2}\n{Capo:3}\n{meta: capo 1}\n{sot}\n{capo: 5}\n{eot}\nla"_s;
  EXPECT_EQ(setSongCapo(t, 0), u"{title: X}\n{sot}\n{capo: 5}\n{eot}\nla"_s);
  EXPECT_EQ(setSongCapo(t, 3), u"{title: X}\n{capo: 3}\n{sot}\n{capo: 5}\n{eot}\nla"_s);
  // Without an old capo line the new one goes to the end of the header, before the blank line.
  EXPECT_EQ(setSongCapo(u"{title: X}\n{key: G}\n\nla"_s, 2), u"{title: X}\n{key: G}\n{capo: 2}\n\nla"_s);
  EXPECT_EQ(setSongCapo(u"{start_of_verse}\nla"_s, 2), u"{capo: 2}\n{start_of_verse}\nla"_s);
  // A meta line about something else, a bare capo and a tab left open.
  EXPECT_EQ(setSongCapo(u"{meta: artist X}\n{capo}\nla\n{start_of_tab: Riff}\n{capo: 1}"_s, 4),
            u"{meta: artist X}\n{capo: 4}\nla\n{start_of_tab: Riff}\n{capo: 1}"_s);
  EXPECT_EQ(setSongCapo(u"la\r\nli\r\n"_s, 0), u"la\r\nli\r\n"_s);
  // The replaced line loses its indentation and its carriage return.
  EXPECT_EQ(setSongCapo(u"  {capo: 2}\r\nla"_s, 5), u"{capo: 5}\nla"_s);
}

// The five names are key, tempo, time, capo and duration, bare or with a value and in either case.
// A dropped line takes its line break with it. When it is the last line, the break before it goes
// instead, so la\n{capo: 1} leaves la without a trailing break. Whole names are compared, so
// {keys: G} stays.
TEST(ChartAuthoredContent, DropsTheFiveMetadataLines) {
  EXPECT_EQ(chartAuthoredContent(u"{title: X}\n{key: G}\nla"_s), u"{title: X}\nla"_s);
  EXPECT_EQ(chartAuthoredContent(u"{Tempo}\n{time: 3/4}\r\n{capo:2}\n{duration: 3:00}\n[G]la\r\n"_s), u"[G]la\r\n"_s);
  EXPECT_EQ(chartAuthoredContent(u"{keys: G}\n{c: key}\nla"_s), u"{keys: G}\n{c: key}\nla"_s);
  EXPECT_EQ(chartAuthoredContent(u"\n{key: C}\n\nla\n{capo: 1}"_s), u"\n\nla"_s);
  EXPECT_EQ(chartAuthoredContent(u"{key: C}"_s), u""_s);
  const QString plain = u"no braces\r\nat all"_s;
  EXPECT_EQ(chartAuthoredContent(plain), plain);
}

// A capo above 11 is lowered to 11, so 14 gives 11, but a number too large to parse gives nothing
// instead of the cap. Zero, negative, worded and bare capos give no value. A bare line does not
// stop the search: {capo} followed by {capo: 2} gives 2.
TEST(DeriveSongCapo, FirstPositiveIntegerCappedAtEleven) {
  struct Case {
    QString text;
    std::optional<int> capo;
  } cases[] = {
      {u"{capo: 14}"_s, 11},
      {u"{capo: +3}"_s, 3},
      {u"{meta: capo 4}"_s, 4},
      {u"{capo: 1}\n{capo: 5}"_s, 1},
      {u"{capo: 0}"_s, std::nullopt},
      {u"{capo: -2}"_s, std::nullopt},
      {u"{capo: two}"_s, std::nullopt},
      {u"Capo on the [G]second fret"_s, std::nullopt},
      {u"{capo}\n{capo: 2}"_s, 2},
      {u"{capo: 99999999999999999999}"_s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deriveSongCapo(c.text), c.capo) << c.text.toStdString();
}

// Key and tempo fall back independently. A tempo must be an integer as a whole, so 120 bpm falls
// back to 100 while +96 reads as 96. An empty key counts as missing and gives way to the fallback.
TEST(DeriveSongKeyAndTempo, LastLinesWinFallbacksOtherwise) {
  struct Case {
    QString text;
    std::optional<QString> fallbackKey;
    std::optional<qint64> fallbackTempo;
    SongKeyAndTempo expected;
  } cases[] = {
      {u"{tempo: fast}"_s, u"C"_s, 100, {u"C"_s, 100}},
      {u"{key: G}\n{key: A}\n{tempo: 90}"_s, u"C"_s, 100, {u"A"_s, 90}},
      {u"{tempo: 120 bpm}"_s, std::nullopt, 100, {std::nullopt, 100}},
      {u"{key: }"_s, u"C"_s, std::nullopt, {u"C"_s, std::nullopt}},
      {u"{tempo: 90}\n{tempo: +96}"_s, std::nullopt, std::nullopt, {std::nullopt, 96}},
  };
  for (const auto& c : cases) {
    const auto got = deriveSongKeyAndTempo(c.text, c.fallbackKey, c.fallbackTempo);
    EXPECT_EQ(got.key, c.expected.key) << c.text.toStdString();
    EXPECT_EQ(got.tempo, c.expected.tempo) << c.text.toStdString();
  }
}

// The three-way merge applies to the chart body. For other fields base and carried are ignored,
// even for one named tempo, and an absent chosen value stays absent.
TEST(ReconcileSongDirectives, OtherFieldsPassTheChosenValue) {
  EXPECT_EQ(text(reconcileSongDirectives(u"title"_s, Value(u"b"_s), Value(u"c"_s), Value(u"d"_s))), u"d"_s);
  EXPECT_EQ(reconcileSongDirectives(u"tempo"_s, Value(1), Value(2), std::nullopt), std::nullopt);
  EXPECT_EQ(reconcileSongDirectives(u"tempo"_s, std::nullopt, std::nullopt, Value(3)), Value(3));
}

// A carried directive is written into the chosen text when it differs from the base and the chosen
// text still agrees with the base. Base G, carried A and chosen G give A. With chosen Bb both
// sides changed the key, and the chosen text wins.
TEST(ReconcileSongDirectives, CarriedMetadataSurvivesUnlessChosenChangedIt) {
  EXPECT_EQ(chordproBody(u"{key: G}"_s, u"{key: A}"_s, u"{key: G}\nnew words"_s), u"{key:A}\nnew words"_s);
  EXPECT_EQ(chordproBody(u"{key: G}"_s, u"{key: A}"_s, u"{key: Bb}"_s), u"{key: Bb}"_s);
  EXPECT_EQ(chordproBody(std::nullopt, u"{duration: 3:45}"_s, u"x"_s), u"{duration:3:45}\nx"_s);
  // A bare duration directive counts as a change from a base without one, so the carried 3:45 is
  // not written. The key case below treats its bare line differently.
  EXPECT_EQ(chordproBody(std::nullopt, u"{duration: 3:45}"_s, u"{duration}\nx"_s), u"{duration}\nx"_s);
  // A bare key line is no value: the carried one replaces it.
  EXPECT_EQ(chordproBody(std::nullopt, u"{key: A}"_s, u"{key}\nx"_s), u"{key:A}\nx"_s);
  // The last of two lines is the one replaced.
  EXPECT_EQ(chordproBody(u"{tempo: 80}"_s, u"{tempo: 90}"_s, u"{tempo: 70}\n{tempo: 80}"_s),
            u"{tempo: 70}\n{tempo:90}"_s);
  // Both sides kept the base: nothing to carry.
  EXPECT_EQ(chordproBody(u"{capo: 2}"_s, u"{capo: 2}"_s, u"{capo: 2}\nla"_s), u"{capo: 2}\nla"_s);
  // Only the carried side gave the bare duration a value.
  EXPECT_EQ(chordproBody(u"{duration}"_s, u"{duration: 3:00}"_s, u"{duration}"_s), u"{duration:3:00}"_s);
  // Several names in one merge, in the fixed order.
  EXPECT_EQ(chordproBody(u"{key: G}\n{tempo: 80}"_s, u"{key: A}\n{tempo: 90}\n{time: 3/4}"_s, u"{key: G}\nla"_s),
            u"{key:A}\n{tempo:90}\n{time:3/4}\nla"_s);
}

// An absent side, a null Value and the number 7 all count as empty text, so the merge still
// returns a text. In the second check the carried key goes into an empty chosen text, which gives
// the directive plus a line break.
TEST(ReconcileSongDirectives, AbsentOrNonTextSidesReadAsEmpty) {
  EXPECT_EQ(text(reconcileSongDirectives(u"chordproBody"_s, std::nullopt, std::nullopt, std::nullopt)), u""_s);
  EXPECT_EQ(text(reconcileSongDirectives(u"chordproBody"_s, std::nullopt, Value(u"{key: A}"_s), std::nullopt)),
            u"{key:A}\n"_s);
  EXPECT_EQ(text(reconcileSongDirectives(u"chordproBody"_s, Value(), Value(7), Value(u"{key: G}"_s))), u"{key: G}"_s);
}

// The record's title stands in when the chart has none; a {title} in the chart takes precedence,
// so Home becomes Chart. Names ignore case, and t works for title. A known name without a value,
// such as the missing key, expands to nothing. A reference split by a chord lies in two segments
// and is left as typed.
TEST(ExpandMetadataReferences, RecordFieldsThenChartMetadata) {
  const auto expand = [](const QString& chart, const QString& title, const std::optional<QString>& key = {}) {
    return shownLines(expandMetadataReferences(parseChordPro(chart), title, u"Artist"_s, key, 90));
  };
  EXPECT_EQ(expand(u"Welcome to %{title} in %{key}"_s, u"Home"_s),
            QStringList{uR"(LyricLine([ChordSegment(null, "Welcome to Home in ")]))"_s});
  EXPECT_EQ(expand(u"%{t}/%{TITLE}/%{artist}/%{tempo}/%{key}"_s, u"Home"_s, u"G"_s),
            QStringList{uR"(LyricLine([ChordSegment(null, "Home/Home/Artist/90/G")]))"_s});
  EXPECT_EQ(expand(u"{title: Chart}\n{capo: 3}\n[G]%{title} capo %{capo}"_s, u"Home"_s),
            QStringList{uR"(LyricLine([ChordSegment(Chord(G), "Chart capo 3")]))"_s});
  EXPECT_EQ(expand(u"%{ti[G]tle}"_s, u"Home"_s),
            QStringList{uR"(LyricLine([ChordSegment(null, "%{ti"), ChordSegment(Chord(G), "tle}")]))"_s});
  // Inserted values are not expanded again.
  EXPECT_EQ(expand(u"%{title}"_s, u"%{key}"_s, u"G"_s), QStringList{uR"(LyricLine([ChordSegment(null, "%{key}")]))"_s});
}

TEST(ExpandMetadataReferences, CommentsExpandTabsAndGridsDoNot) {
  const auto song = parseChordPro(u"{ci: In %{key}}\n{sot}\n%{key}\n{eot}\n{sog}\n| G . |\n{eog}"_s);
  const auto shown = expandMetadataReferences(song, u"T"_s, std::nullopt, u"G"_s, std::nullopt);
  EXPECT_EQ(shownLines(shown), (QStringList{u"CommentLine(In G)"_s, u"TabLine(%{key})"_s, shownLines(song).last()}));
  // The tab section has nothing to expand and compares equal to the one in the source song.
  EXPECT_EQ(shown->sections().at(1), song->sections().at(1));
  // Writing the song out spells the comment and tab directives in their long forms, while the grid
  // keeps its short {sog} and {eog}.
  EXPECT_EQ(shown->toChordPro(),
            u"{comment_italic: In G}\n{start_of_tab}\n%{key}\n{end_of_tab}\n{sog}\n| G . |\n{eog}"_s);
}

// References inside a directive or a tab do not count, so these songs come back equal to their
// source.
TEST(ExpandMetadataReferences, WithoutReferencesTheSameSong) {
  for (const QString& chart : {u"[G]Hello world"_s, u"{title: %{x}}\n{sot}\n%{title}\n{eot}"_s, u""_s}) {
    const auto song = parseChordPro(chart);
    EXPECT_EQ(expandMetadataReferences(song, u"T"_s, std::nullopt, std::nullopt, std::nullopt), song)
        << chart.toStdString();
  }
  // The counterpart: one real reference must give a different song.
  const auto withReference = parseChordPro(u"%{title}"_s);
  EXPECT_NE(expandMetadataReferences(withReference, u"T"_s, std::nullopt, std::nullopt, std::nullopt), withReference);
}
