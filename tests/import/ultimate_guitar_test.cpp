/*
 * Runs pages and fragments through the parser for the chart service's site and compares what comes
 * out. Most tests build a JSON store with helpers such as ugSearchStore and ugSheetStore, wrap it
 * in a page, and hand that to parseSearch or parseSheet, so finding the store, reading the JSON
 * and applying the field rules are tested together. Others call a single step directly, such as
 * findUgStoreAttribute, cleanUgContent or decodeHtmlEntities, to pin down its edge cases. The
 * tests share no mutable state; those that walk a table print the row's name or input with a
 * failure.
 */
#include "import/ultimate_guitar.h"

#include "import/import_hosts.h"
#include "import/ug_test_pages.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace qv {
namespace {

using test::htmlEscaped;
using test::ugPage;
using test::ugResultEntry;
using test::ugSearchStore;
using test::ugSheetStore;

// An address on a host of the service's real domain.
QString siteUrl(const char* host, const char* path = "/tab/the-band/song-chords-1") {
  // The host part must bring its own full stop and the path its own slash, since the three pieces
  // are simply joined. "tabs." gives a subdomain, "" gives the bare domain, and a path of
  // ".evil.example/t" lengthens the host instead of starting a path.
  return QStringLiteral("https://") + QString::fromUtf8(host) + kChartServiceHost.toString() + QString::fromUtf8(path);
}

// A failed parse is recorded here without stopping the test, and an empty list stands in for the
// missing value. A caller therefore has to check the size before it indexes the list.
QList<UgResult> hitsOf(const QString& page) {
  const UgParseResult<QList<UgResult>> parsed = parseSearch(page);
  EXPECT_EQ(parsed.outcome, UgParseOutcome::ok);
  return parsed.value.value_or(QList<UgResult>());
}

// Puts a single entry through a whole search page. value(0) yields a default UgResult when the
// entry was skipped, so the test goes on to report mismatches instead of reading past the end of
// the list.
UgResult onlyHit(const Value& entry) {
  const QList<UgResult> hits = hitsOf(ugPage(ugSearchStore(ValueList{entry})));
  EXPECT_EQ(hits.size(), 1);
  return hits.value(0);
}

// The outcome is dropped on purpose: a test that uses this sees a failed parse as std::nullopt and
// can compare it with an expected optional directly.
std::optional<UgSheet> sheetOf(const Value& store) { return parseSheet(ugPage(store)).value; }

// Takes Value rather than text so that a test can also pass a number or a list as a name.
ValueMap namedTab(const Value& song, const Value& artist) {
  return ValueMap{{QStringLiteral("song_name"), song}, {QStringLiteral("artist_name"), artist}};
}

// Each row that is an object changes one thing in an otherwise good entry, so a skip can be put
// down to that one thing. The entry titled "first" uses the same address, which proves that `good`
// itself is accepted.
TEST(UgParseSearch, SkipsEntriesThatAreNoPublicChartOnTheSite) {
  const QString good = siteUrl("tabs.");
  const struct {
    const char* name;
    Value entry;
  } skipped[] = {
      {"video", ugResultEntry(u"a", good, {{QStringLiteral("type"), u"Video"}})},
      {"type in lower case", ugResultEntry(u"a", good, {{QStringLiteral("type"), u"chords"}})},
      {"no type", ugResultEntry(u"a", good, {}, {QStringLiteral("type")})},
      {"pro access", ugResultEntry(u"a", good, {{QStringLiteral("tab_access_type"), u"pro"}})},
      {"numeric song", ugResultEntry(u"a", good, {{QStringLiteral("song_name"), 7}})},
      {"null artist", ugResultEntry(u"a", good, {{QStringLiteral("artist_name"), Value()}})},
      {"http",
       ugResultEntry(u"a", QStringLiteral("http://tabs.") + kChartServiceHost.toString() + QStringLiteral("/tab/1"))},
      {"no full stop",
       ugResultEntry(u"a", QStringLiteral("https://evil") + kChartServiceHost.toString() + QStringLiteral("/t"))},
      {"domain as prefix", ugResultEntry(u"a", siteUrl("tabs.", ".evil.example/t"))},
      {"url not a text", ugResultEntry(u"a", good, {{QStringLiteral("tab_url"), 5}})},
      {"not an object", Value(QStringLiteral("Chords"))},
  };
  for (const auto& c : skipped) {
    // The bad entry stands between two good ones. This shows that it is left out alone: reading
    // neither stops at it nor loses what came before, and the order of the rest is kept.
    const QString page =
        ugPage(ugSearchStore(ValueList{ugResultEntry(u"first", good), c.entry, ugResultEntry(u"last", siteUrl(""))}));
    const QList<UgResult> hits = hitsOf(page);
    // Has to be an ASSERT, because the lines below index both hits and would read past the end of
    // a shorter list.
    ASSERT_EQ(hits.size(), 2) << c.name;
    EXPECT_EQ(hits[0].title, u"first") << c.name;
    EXPECT_EQ(hits[1].title, u"last") << c.name;
    // The last entry sits on the bare domain, so this also shows that no subdomain is needed and
    // that the address reaches the result unchanged.
    EXPECT_EQ(hits[1].tabUrl, QUrl(siteUrl(""))) << c.name;
  }
}

// One entry per kind goes in, in the order of kUgSheetTypes, and the same kinds must come out in
// that order. The label serves only as the title; the type is read from the overwritten "type"
// field.
TEST(UgParseSearch, EveryKindIsReadByItsSiteTypeName) {
  ValueList entries;
  for (const UgSheetType type : kUgSheetTypes) {
    entries.push_back(
        ugResultEntry(ugSheetTypeLabel(type), siteUrl("tabs."), {{QStringLiteral("type"), ugSiteTypeName(type)}}));
  }
  const QList<UgResult> hits = hitsOf(ugPage(ugSearchStore(entries)));
  // The fixed number makes an added kind fail here, and it keeps the loop below from indexing past
  // kUgSheetTypes.
  ASSERT_EQ(hits.size(), 5);
  for (qsizetype i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].type, kUgSheetTypes[static_cast<std::size_t>(i)]);
  // The loop takes its type names from the very function the parser is checked against, so a wrong
  // name could cancel itself out. These literals tie a few names and labels to fixed texts.
  EXPECT_EQ(ugSiteTypeName(UgSheetType::bass), u"Bass Tabs");
  EXPECT_EQ(ugSheetTypeLabel(UgSheetType::tab), u"Tab");
  EXPECT_EQ(ugSiteTypeName(UgSheetType::ukulele), u"Ukulele Chords");
  EXPECT_EQ(ugSheetTypeLabel(UgSheetType::drums), u"Drums");
}

// The first row shows what an unchanged entry holds: rating 4.5, 10 votes, version 2. A later row
// that leaves a field alone expects that value again, as "null and lists" does with version 2.
TEST(UgParseSearch, ReadsNumbersFromNumbersAndFromTextsThatReadAsNumbers) {
  const QString url = siteUrl("tabs.");
  // A value that is missing or does not read as a number falls back to 0 for rating and votes but
  // to 1 for version. Fractions are cut, not rounded: 12.9 votes become 12 and version "2.99"
  // becomes 2. Numbers beyond qint64 stop at its ends, because converting such a double directly
  // is undefined in C++. The texts "inf" and "nan" count as no number, although Qt's own text
  // conversion accepts them.
  const struct {
    const char* name;
    ValueMap changes;
    // Keys taken out of the entry altogether, which is a different case from a key that is present
    // with a null value.
    QStringList without;
    double rating;
    qint64 votes;
    qint64 version;
  } cases[] = {
      {"as given", {}, {}, 4.5, 10, 2},
      {"texts",
       {{QStringLiteral("rating"), u"4.7"}, {QStringLiteral("votes"), u"15"}, {QStringLiteral("version"), u" 3 "}},
       {},
       4.7,
       15,
       3},
      {"not numbers",
       {{QStringLiteral("rating"), u"x"}, {QStringLiteral("votes"), u"x"}, {QStringLiteral("version"), true}},
       {},
       0,
       0,
       1},
      {"missing", {}, {QStringLiteral("rating"), QStringLiteral("votes"), QStringLiteral("version")}, 0, 0, 1},
      {"truncated",
       {{QStringLiteral("rating"), 4}, {QStringLiteral("votes"), 12.9}, {QStringLiteral("version"), u"2.99"}},
       {},
       4.0,
       12,
       2},
      {"null and lists",
       {{QStringLiteral("rating"), Value()}, {QStringLiteral("votes"), ValueList{Value(3)}}},
       {},
       0,
       0,
       2},
      {"past 64 bits",
       {{QStringLiteral("votes"), 1e30}, {QStringLiteral("version"), u"-1e300"}},
       {},
       4.5,
       std::numeric_limits<qint64>::max(),
       std::numeric_limits<qint64>::min()},
      {"infinite text", {{QStringLiteral("rating"), u"inf"}, {QStringLiteral("votes"), u"nan"}}, {}, 0, 0, 2},
  };
  for (const auto& c : cases) {
    const UgResult hit = onlyHit(ugResultEntry(u"a", url, c.changes, c.without));
    EXPECT_DOUBLE_EQ(hit.rating, c.rating) << c.name;
    EXPECT_EQ(hit.votes, c.votes) << c.name;
    EXPECT_EQ(hit.version, c.version) << c.name;
  }
}

// Search results keep the blanks around a name, including the tab and the no-break space that
// &nbsp; turns into. Sheets differ: parseSheet trims its names, as a later test shows.
TEST(UgParseSearch, DecodesNamesWithoutTrimmingThem) {
  const UgResult hit =
      onlyHit(ugResultEntry(u" Caf&eacute; &amp; Bar ", siteUrl("tabs."),
                            {{QStringLiteral("artist_name"), u"&quot;Sigur&nbsp;R&oacute;s&quot;\t"}}));
  EXPECT_EQ(hit.title, u" Café & Bar ");
  EXPECT_EQ(hit.artist, u"\"Sigur\u00A0Rós\"\t");
}

TEST(UgParseSearch, AStoreAtTheTopOrUnderStoreBothCount) {
  const Value entry = ugResultEntry(u"top", siteUrl("tabs."));
  // Written out by hand so that the store's own object is the whole attribute value, with no
  // "store" member around it.
  const QString top = QStringLiteral("<div class=\"js-store\" data-content=\"") +
                      htmlEscaped(writeJson(ugSearchStore(ValueList{entry}))) + QStringLiteral("\"></div>");
  // If no hit were found, value(0) would have an empty title, so this comparison fails cleanly
  // without a size check first.
  EXPECT_EQ(hitsOf(top).value(0).title, u"top");
  EXPECT_EQ(hitsOf(ugPage(ugSearchStore(ValueList{entry}))).value(0).title, u"top");
  // A "store" that is no object leaves the whole object as the store.
  const Value withTextStore =
      Value(ValueMap{{QStringLiteral("store"), u"x"},
                     {QStringLiteral("page"), *ugSearchStore(ValueList{entry}).member(QStringLiteral("page"))}});
  const QString page = QStringLiteral("<div class=\"js-store\" data-content=\"") +
                       htmlEscaped(writeJson(withTextStore)) + QStringLiteral("\"></div>");
  EXPECT_EQ(hitsOf(page).size(), 1);
  // An empty result list is a success with no hits, since hitsOf also expects the outcome ok. Only
  // a list that is missing or of another type makes the page fail.
  EXPECT_TRUE(hitsOf(ugPage(ugSearchStore(ValueList{}))).isEmpty());
}

TEST(UgParseSearch, PagesWithoutAResultListFail) {
  // 100,000 opening brackets and as many closing ones are well-formed JSON. A reader that recursed
  // once per level could run out of stack here, so the depth has to be refused with an ordinary
  // failure.
  const QString deep = QString(100000, u'[') + QString(100000, u']');
  const struct {
    const char* name;
    QString page;
  } cases[] = {
      {"no js-store", QStringLiteral("<html><body><div class=\"results\">Chords</div></body></html>")},
      {"results as an object",
       ugPage(ugSearchStore(ValueMap{{QStringLiteral("0"), ugResultEntry(u"a", siteUrl(""))}}))},
      {"no results",
       ugPage(Value(ValueMap{{QStringLiteral("page"), Value(ValueMap{{QStringLiteral("data"), Value(ValueMap{})}})}}))},
      {"page not an object", ugPage(Value(ValueMap{{QStringLiteral("page"), u"x"}}))},
      {"not JSON", QStringLiteral("<div class=\"js-store\" data-content=\"{page: 1\"></div>")},
      {"a list", QStringLiteral("<div class=\"js-store\" data-content=\"[1,2]\"></div>")},
      {"a text", QStringLiteral("<div class=\"js-store\" data-content=\"&quot;x&quot;\"></div>")},
      {"nested 100,000 deep",
       QStringLiteral("<div class=\"js-store\" data-content=\"") + deep + QStringLiteral("\"></div>")},
      {"an object nested 100,000 deep", QStringLiteral("<div class=\"js-store\" data-content=\"") +
                                            QStringLiteral("{&quot;a&quot;:").repeated(100000) + QString(100000, u'}') +
                                            QStringLiteral("\"></div>")},
  };
  for (const auto& c : cases) {
    // Outcome and value are checked separately: a failed parse must not leave a half-read list in
    // `value`.
    const UgParseResult<QList<UgResult>> parsed = parseSearch(c.page);
    EXPECT_EQ(parsed.outcome, UgParseOutcome::parseFailed) << c.name;
    EXPECT_FALSE(parsed.value) << c.name;
    // None of these pages holds a chart either, so the sheet parser must refuse the same input,
    // the deeply nested rows included.
    EXPECT_EQ(parseSheet(c.page).outcome, UgParseOutcome::parseFailed) << c.name;
  }
}

// A match needs a div tag, the whole word js-store in its class, and after that a quoted
// data-content in the same tag. The rows that expect std::nullopt each break one of these
// conditions or leave a quote open.
TEST(UgStore, FindsTheFirstJsStoreDivAsThePatternReadsIt) {
  const struct {
    const char* name;
    QString page;
    // The raw text between the quotes: &quot; comes back undecoded, so decoding is left to a later
    // step. An empty attribute is a find with empty text, which is not equal to std::nullopt.
    std::optional<QString> value;
  } cases[] = {
      {"plain", QStringLiteral("<div class=\"js-store\" data-content=\"v\">"), QStringLiteral("v")},
      {"single quotes, upper case", QStringLiteral("<DIV id=x CLASS='a js-store b' Data-Content='&quot;v&quot;'>"),
       QStringLiteral("&quot;v&quot;")},
      {"across lines", QStringLiteral("<div\n class=\"js-store\"\n data-content=\"a\nb\"\n>"), QStringLiteral("a\nb")},
      {"the other quote inside", QStringLiteral("<div class=\"js-store\" data-content='say \"hi\"'>"),
       QStringLiteral("say \"hi\"")},
      {"first of two",
       QStringLiteral("<div class=\"js-store\" data-content=\"1\"><div class=\"js-store\" data-content=\"2\">"),
       QStringLiteral("1")},
      {"a span first",
       QStringLiteral("<span class=\"js-store\" data-content=\"1\"><div class=\"js-store\" data-content=\"2\">"),
       QStringLiteral("2")},
      {"the word inside a longer one", QStringLiteral("<div class=\"js-stores\" data-content=\"1\">"), std::nullopt},
      {"joined to the tag name", QStringLiteral("<divx class=\"js-store\" data-content=\"1\">"), std::nullopt},
      {"content before the class", QStringLiteral("<div data-content=\"1\" class=\"js-store\">"), std::nullopt},
      {"content in the next tag", QStringLiteral("<div class=\"js-store\"><p data-content=\"1\">"), std::nullopt},
      {"the word outside the class", QStringLiteral("<div title=\"js-store\" data-content=\"1\">"), std::nullopt},
      {"no closing quote", QStringLiteral("<div class=\"js-store\" data-content=\"1>"), std::nullopt},
      {"empty", QStringLiteral("<div class=\"js-store\" data-content=\"\">"), QString()},
      // A '>' inside a quoted class value ends no tag; elsewhere it does.
      {"'>' in the class value", QStringLiteral("<div class=\"a>b js-store\" data-content=\"v\">"),
       QStringLiteral("v")},
      {"'>'s in the class value after a tag",
       QStringLiteral("<p>x</p><div id=1 class='x>y>z js-store' data-content='v'>"), QStringLiteral("v")},
      {"'>' in an attribute before the class",
       QStringLiteral("<div title=\"a>b\" class=\"js-store\" data-content=\"v\">"), std::nullopt},
      {"'>' in a class without the word", QStringLiteral("<div class=\"a>b\" title=\"js-store\" data-content=\"v\">"),
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findUgStoreAttribute(c.page), c.value) << c.name;
}

TEST(UgStore, HostilePagesAreReadInLinearTime) {
  // Each of these takes a backtracking pattern quadratic time; they must
  // all finish at once.
  const QString noise = QStringLiteral("<div ").repeated(1'000'000);
  // No tag is ever closed and data-content never appears. Searching on to the end from each of the
  // 200,000 starts would read these 4.4 million characters over and over.
  const QString classes = QStringLiteral("<div class=\"js-store\" ").repeated(200'000);
  const QString words = QStringLiteral("js-store ").repeated(500'000);
  // The values have no quotes, so none of the 300,000 attributes counts, yet each one looks like a
  // match up to its equals sign.
  const QString contents =
      QStringLiteral("<div class=\"js-store\" ") + QStringLiteral("data-content=x ").repeated(300'000);
  const QString tags = QStringLiteral("<div class=\"js-store\">").repeated(200'000);
  const QString unclosed = QStringLiteral("<div class=\"js-store\" data-content='").repeated(100'000);
  // Each opening quote is closed only by the quote in the next tag, so the '>' and the word
  // js-store lie inside a class value that reaches across tags.
  const QString openClasses = QStringLiteral("<div class=\">js-store ").repeated(200'000);
  EXPECT_FALSE(findUgStoreAttribute(noise));
  EXPECT_FALSE(findUgStoreAttribute(classes));
  EXPECT_FALSE(findUgStoreAttribute(words));
  EXPECT_FALSE(findUgStoreAttribute(contents));
  EXPECT_FALSE(findUgStoreAttribute(tags));
  EXPECT_FALSE(findUgStoreAttribute(openClasses));
  // The value opens at the first single quote and ends at the next one, which is the last
  // character of the second copy. What lies between is that second copy without its quote.
  EXPECT_EQ(findUgStoreAttribute(unclosed), QStringLiteral("<div class=\"js-store\" data-content="));
  // The noise ends in "<div ", so the added attributes complete a proper tag after a million false
  // starts. This shows that a long page is really searched and not just given up on.
  EXPECT_EQ(findUgStoreAttribute(noise + QStringLiteral("class=\"js-store\" data-content=\"v\">")),
            QStringLiteral("v"));
  EXPECT_EQ(parseSearch(noise).outcome, UgParseOutcome::parseFailed);
  // The noise has no js-store div, so the word captcha decides; the tags in the next check do have
  // one, and that outweighs the word.
  EXPECT_TRUE(ugLooksChallenged(noise + QStringLiteral("captcha")));
  EXPECT_FALSE(ugLooksChallenged(classes + QStringLiteral("captcha")));
  // No semicolon follows anywhere, so nothing may be decoded. A decoder that looked for the end of
  // the reference anew from each of the 300,000 starts would scan the rest of the text each time.
  const QString manyRefs = QStringLiteral("&#").repeated(300'000) + QString(300'000, u'9');
  EXPECT_EQ(decodeHtmlEntities(manyRefs), manyRefs);
}

TEST(UgStore, AStoreWithAHugeObjectFailsAtOnce) {
  // Each new member of an ordered object is looked up among those before
  // it: 200,000 members would take minutes to read, so the page fails
  // without being read to its end.
  const QString search = writeJson(ugSearchStore(ValueList{ugResultEntry(u"a", siteUrl("tabs."))}));
  // Puts an object with the given number of members in front of the store's own. For two members
  // the text begins {"extra":{"k0":0,"k1":0}, and goes on with the members of `search`.
  const auto withExtra = [&search](qsizetype members) {
    std::string json = "{\"extra\":{";
    for (qsizetype i = 0; i < members; ++i) {
      // JSON allows no comma after the last member, so the comma goes in front of every member but
      // the first.
      if (i) json += ',';
      json += "\"k";
      json += std::to_string(i);
      json += "\":0";
    }
    json += "},";
    // sliced(1) drops the opening brace of `search`, because the new text has already opened the
    // object. This relies on the store having at least one member after the comma.
    return QStringLiteral("<div class=\"js-store\" data-content=\"") +
           htmlEscaped(QString::fromStdString(json) + search.sliced(1)) + QStringLiteral("\"></div>");
  };
  // A thousand extra members still parse, so the failure below comes from their number and not
  // from the unknown "extra" key.
  EXPECT_EQ(hitsOf(withExtra(1'000)).size(), 1);
  const QString hostile = withExtra(200'000);
  EXPECT_EQ(parseSearch(hostile).outcome, UgParseOutcome::parseFailed);
  EXPECT_EQ(parseSheet(hostile).outcome, UgParseOutcome::parseFailed);
}

// The telling words are matched whatever their case, but a div with the js-store class outweighs
// them. That holds even when the tag is cut off, a case in which findUgStoreAttribute would have
// no value to return; a span with the class does not count.
TEST(UgStore, AChallengeIsAPageWithoutTheStoreThatNamesOne) {
  const struct {
    const char* name;
    QString body;
    bool challenged;
  } cases[] = {
      {"just a moment", QStringLiteral("<title>Just a moment...</title>"), true},
      {"captcha", QStringLiteral("<form id=\"CAPTCHA\">"), true},
      {"challenge script", QStringLiteral("<script src=\"/cdn-cgi/challenge-platform/cf-chl-widget\">"), true},
      {"store and captcha", QStringLiteral("<div class='js-store'></div><p>captcha</p>"), false},
      {"store in a span", QStringLiteral("<span class='js-store'></span><p>captcha</p>"), true},
      {"unclosed store class", QStringLiteral("<div class='js-store captcha"), false},
      {"ordinary page", QStringLiteral("<html><body>Chords</body></html>"), false},
      {"empty", QString(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ugLooksChallenged(c.body), c.challenged) << c.name;
}

// A capo below 1 is read as none, a fraction is cut (2.7 gives 2), and a number too large for int
// stops at its maximum.
TEST(UgParseSheet, ReadsCapoFromMetaAsANumberOfAtLeastOne) {
  const ValueMap tab = namedTab(u"Song", u"Band");
  const struct {
    const char* name;
    Value meta;
    std::optional<int> capo;
  } cases[] = {
      {"no meta", Value(), std::nullopt},
      {"meta not an object", Value(u"capo 2"), std::nullopt},
      {"no capo", Value(ValueMap{}), std::nullopt},
      {"zero", Value(ValueMap{{QStringLiteral("capo"), 0}}), std::nullopt},
      {"negative", Value(ValueMap{{QStringLiteral("capo"), -1}}), std::nullopt},
      {"text", Value(ValueMap{{QStringLiteral("capo"), u"2"}}), 2},
      {"number", Value(ValueMap{{QStringLiteral("capo"), 3}}), 3},
      {"fraction", Value(ValueMap{{QStringLiteral("capo"), 2.7}}), 2},
      {"no number", Value(ValueMap{{QStringLiteral("capo"), u"two"}}), std::nullopt},
      {"huge", Value(ValueMap{{QStringLiteral("capo"), 1e40}}), std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    const std::optional<UgSheet> sheet = sheetOf(ugSheetStore(tab, u"Am", c.meta));
    // Guards the dereference below, and states a rule of its own: an unusable capo costs only the
    // capo, never the sheet.
    ASSERT_TRUE(sheet) << c.name;
    EXPECT_EQ(sheet->capo, c.capo) << c.name;
  }
}

TEST(UgParseSheet, NamesAndKeyAreDecodedAndTrimmedAndNonTextNamesFail) {
  // The blanks are written outside the references, and "F&#35;m" needs decoding to become F#m, so
  // each field shows decoding and trimming together.
  const std::optional<UgSheet> full = sheetOf(ugSheetStore(ValueMap{{QStringLiteral("song_name"), u"  Caf&eacute; "},
                                                                    {QStringLiteral("artist_name"), u"\tA &amp; B\n"},
                                                                    {QStringLiteral("tonality_name"), u" F&#35;m "}},
                                                           u"[ch]Am[/ch]  \r\n\r\na &amp; b"));
  ASSERT_TRUE(full);
  // The fields stand in the order song name, artist, tonality, capo and chart text; the text has
  // lost its markers, carriage returns and trailing blanks.
  EXPECT_EQ(*full, (UgSheet{QStringLiteral("Café"), QStringLiteral("A & B"), QStringLiteral("F#m"), std::nullopt,
                            QStringLiteral("Am\n\na & b")}));

  // A song name that is null or missing becomes empty text, but a name of another type fails the
  // whole sheet. The tonality is more lenient: a number only leaves it unset, while blanks give a
  // set but empty text.
  const struct {
    const char* name;
    ValueMap tab;
    std::optional<UgSheet> sheet;
  } cases[] = {
      {"null and missing names", ValueMap{{QStringLiteral("song_name"), Value()}},
       UgSheet{QString(), QString(), std::nullopt, std::nullopt, QStringLiteral("x")}},
      {"empty tonality kept", ValueMap{{QStringLiteral("tonality_name"), u"  "}},
       UgSheet{QString(), QString(), QString(), std::nullopt, QStringLiteral("x")}},
      {"numeric tonality", ValueMap{{QStringLiteral("tonality_name"), 5}},
       UgSheet{QString(), QString(), std::nullopt, std::nullopt, QStringLiteral("x")}},
      {"numeric song name", namedTab(Value(12), u"Band"), std::nullopt},
      {"list as artist", namedTab(u"Song", ValueList{}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sheetOf(ugSheetStore(c.tab, u"x")), c.sheet) << c.name;
}

// The parser needs data.tab as an object and a text at data.tab_view.wiki_tab.content. Each row
// breaks one link of these paths and keeps the other part valid wherever it is present.
TEST(UgParseSheet, FailsWithoutTheChartText) {
  const Value tab = Value(namedTab(u"Song", u"Band"));
  const auto pageOf = [](ValueMap data) {
    return ugPage(
        Value(ValueMap{{QStringLiteral("page"), Value(ValueMap{{QStringLiteral("data"), Value(std::move(data))}})}}));
  };
  const Value wiki = Value(ValueMap{{QStringLiteral("wiki_tab"), Value(ValueMap{{QStringLiteral("content"), u"Am"}})}});
  const struct {
    const char* name;
    QString page;
  } cases[] = {
      {"no tab", pageOf({{QStringLiteral("tab_view"), wiki}})},
      {"tab not an object", pageOf({{QStringLiteral("tab"), u"x"}, {QStringLiteral("tab_view"), wiki}})},
      {"no tab_view", pageOf({{QStringLiteral("tab"), tab}})},
      {"no wiki_tab", pageOf({{QStringLiteral("tab"), tab}, {QStringLiteral("tab_view"), Value(ValueMap{})}})},
      {"content not a text",
       pageOf({{QStringLiteral("tab"), tab},
               {QStringLiteral("tab_view"),
                Value(ValueMap{{QStringLiteral("wiki_tab"), Value(ValueMap{{QStringLiteral("content"), 1}})}})}})},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSheet(c.page).outcome, UgParseOutcome::parseFailed) << c.name;
  // The counterpart to the table: with both parts in place the same builder gives a page that
  // parses, so the failures above come from the broken link and not from pageOf.
  EXPECT_EQ(parseSheet(pageOf({{QStringLiteral("tab"), tab}, {QStringLiteral("tab_view"), wiki}})).outcome,
            UgParseOutcome::ok);
}

// A lone \r ends a line just as \r\n does. Spaces and tabs at the end of a line go, and so do
// blank lines at the start and end of the text, while indentation, inner blank lines and no-break
// spaces stay. In the second row the line with only [/tab] becomes empty, hence the two line
// breaks in a row.
TEST(UgContent, CleansTheChartTextIntoPlainLines) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("[ch]Am[/ch]  \r\n\r\na &amp; b"), QStringLiteral("Am\n\na & b")},
      {QStringLiteral("[tab]e|--0--|\t\r[/tab]\rB|--1--|"), QStringLiteral("e|--0--|\n\nB|--1--|")},
      {QStringLiteral("\n \n\t\n[ch]G[/ch]\n\n\nLa la\n  \n\n"), QStringLiteral("G\n\n\nLa la")},
      {QStringLiteral("[CH]Am[/CH] [ch ]x[/tab ] [c]"), QStringLiteral("[CH]Am[/CH] [ch ]x[/tab ] [c]")},
      // Markers go before entities are decoded: an escaped one stays text.
      {QStringLiteral("&#91;ch&#93;D[/ch]"), QStringLiteral("[ch]D")},
      {QStringLiteral("  indented\u00A0\u00A0"), QStringLiteral("  indented\u00A0\u00A0")},
      {QStringLiteral("[[ch]ch]"), QStringLiteral("[ch]")},
      {QStringLiteral(" \t \r\n"), QString()},
  };
  // "[[ch]ch]" becomes "[ch]" because markers are removed in one pass: a marker formed by the
  // removal is kept as text.
  for (const auto& c : cases) EXPECT_EQ(cleanUgContent(c.in), c.out) << c.in.toStdString();
}

// Names are case-sensitive and need their semicolon, so &AMP; and a bare &amp stay as they are.
TEST(UgEntities, DecodesTheTableAndLeavesEveryOtherReferenceAsItIs) {
  // The numeric rows probe the limits of Unicode. 55296 is 0xD800, the first surrogate, and xDFFF
  // the last; neither is a character of its own. 1114111 is 0x10FFFF, the highest code point, so
  // 1114112 stays text. The very long numbers must not wrap around into a valid code point while
  // their digits are added up.
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("&#233;"), QStringLiteral("é")},
      {QStringLiteral("&#xE9;&#XE9;&#x00e9;"), QStringLiteral("ééé")},
      {QStringLiteral("&#55296;"), QStringLiteral("&#55296;")},
      {QStringLiteral("&#xDFFF;"), QStringLiteral("&#xDFFF;")},
      {QStringLiteral("&#1114112;"), QStringLiteral("&#1114112;")},
      {QStringLiteral("&#1114111;"), QString::fromUcs4(U"\U0010FFFF")},
      {QStringLiteral("&#x1F3B8;"), QString::fromUcs4(U"\U0001F3B8")},
      {QStringLiteral("&#123456789012345678901234567890;"), QStringLiteral("&#123456789012345678901234567890;")},
      {QStringLiteral("&#xFFFFFFFFFFFFFFFFFFFF;"), QStringLiteral("&#xFFFFFFFFFFFFFFFFFFFF;")},
      {QStringLiteral("&bogus; &a; &AMP; &amp &#; &#x; &#12a;"),
       QStringLiteral("&bogus; &a; &AMP; &amp &#; &#x; &#12a;")},
      {QStringLiteral("&AElig;&aelig;"), QStringLiteral("Ææ")},
      {QStringLiteral("&nbsp;&times;&ETH;&THORN;&szlig;&eth;&divide;&yuml;"),
       QStringLiteral("\u00A0\u00D7\u00D0\u00DE\u00DF\u00F0\u00F7\u00FF")},
      {QStringLiteral("&amp;&lt;&gt;&quot;&apos;&ndash;&mdash;&lsquo;&rsquo;&ldquo;&rdquo;&bull;&hellip;&trade;"),
       QStringLiteral("&<>\"'\u2013\u2014\u2018\u2019\u201C\u201D\u2022\u2026\u2122")},
      // One pass: what a reference becomes is not read again.
      {QStringLiteral("&amp;amp; &&eacute;"), QStringLiteral("&amp; &é")},
      {QStringLiteral("no references"), QStringLiteral("no references")},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeHtmlEntities(c.in), c.out) << c.in.toStdString();
}

// "evil" directly before the domain ends with the right letters but lacks the full stop, so a
// plain suffix comparison would wrongly accept it. A lone full stop in front is enough.
TEST(UgSite, AHostBelongsWhenItIsTheDomainOrEndsWithAFullStopAndIt) {
  // Each host is `before`, the service's domain, then `after`.
  const struct {
    const char* before;
    const char* after;
    bool belongs;
  } cases[] = {
      {"", "", true},      {"tabs.", "", true}, {"a.b.", "", true},
      {"evil", "", false}, {".", "", true},     {"", ".evil", false},
  };
  for (const auto& c : cases) {
    const QString host = QString::fromUtf8(c.before) + kChartServiceHost.toString() + QString::fromUtf8(c.after);
    EXPECT_EQ(ugHostBelongsToSite(host, kChartServiceHost), c.belongs) << host.toStdString();
  }
  EXPECT_FALSE(ugHostBelongsToSite(u"", kChartServiceHost));
  // Every text ends with the empty text, so an empty domain must not take in any host that comes
  // along.
  EXPECT_FALSE(ugHostBelongsToSite(u"anything", u""));
}

}  // namespace
}  // namespace qv
