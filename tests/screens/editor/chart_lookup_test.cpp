/*
 * Drives the editor's chart lookup from Ctrl+F to the finished chart, with a loopback server
 * giving the search page and the sheet, and a second fake site giving the manifest that can switch
 * the import off. A test first sets what the servers answer, then opens the editor, whose lookup
 * arguments point at those servers, and then acts through the keyboard. Answers arrive
 * asynchronously, so the steps pump the event loop until a condition holds instead of checking at
 * once. With the import off, the same shortcut opens a web search, whose URL building is also
 * tested by itself.
 */
#include "screens/editor/chart_lookup.h"

#include "chordpro/metadata_edit.h"
#include "editor_test_support.h"
#include "fakes/fake_download_site.h"
#include "fakes/loopback_http_server.h"
#include "import/ug_test_pages.h"
#include "keyboard/shortcut_registry.h"
#include "screens/editor/chart_text_field.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/metadata_pill.h"
#include "updates/update_manifest.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QUrlQuery>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The chart service on loopback over TLS, a download site for the update
// manifest, and the editor over the real library database.
class Lookup : public EditorTest {
 protected:
  // The manifest state is reset before and after a test, so that what one test's manifest said
  // cannot carry over into the next. The manifest published here says nothing about ugImport, and
  // the import stays on.
  void SetUp() override {
    EditorTest::SetUp();
    resetUpdateManifestForTesting();
    site.publish(u"1.0.0"_s);
  }
  void TearDown() override {
    EditorTest::TearDown();
    resetUpdateManifestForTesting();
  }

  // Publishes the same version again with the import disabled. The editor learns of it some time
  // after opening, so a test must wait for ugImportEnabled() to turn false before it relies on
  // this.
  void givenSwitchedOff() { site.publish(u"1.0.0"_s, u"\"ugImport\":{\"enabled\":false}"_s); }
  // Both pages come from the one server: the search page lists a single result whose link leads to
  // the sheet route. The title and artist are set on the caller's `tab` here and replace any it
  // brought; `meta` carries extras such as the capo.
  void serveSheet(const QString& content, ValueMap tab = {}, const Value& meta = Value()) {
    tab.set(u"song_name"_s, u"Blue Moon"_s);
    tab.set(u"artist_name"_s, u"Sheet Artist"_s);
    ValueList results{ugResultEntry(u"Blue Moon", service.url(u"/tab/blue-moon"_s))};
    service.route(u"/search.php"_s, LoopbackHttpServer::answering(
                                        200, ugPage(ugSearchStore(Value(std::move(results)))).toUtf8(), "text/html"));
    service.route(u"/tab/blue-moon"_s,
                  LoopbackHttpServer::answering(200, ugPage(ugSheetStore(tab, content, meta)).toUtf8(), "text/html"));
  }
  // Without a song the editor opens on a new one. The client trusts just the throwaway identity,
  // and the server is built from throwAway() too, so both calls must yield the same identity for
  // the TLS handshake to succeed.
  SongEditScreen* openLookupEditor(std::optional<Song> song = std::nullopt) {
    return openEditor(std::move(song), [this](SongEditScreenArgs& args) {
      args.lookup.client.site = UgSite{u"127.0.0.1"_s, u"127.0.0.1"_s, service.port()};
      args.lookup.client.tls = LoopbackTlsIdentity::throwAway().trustingOnlyThis();
      args.lookup.manifest = ManifestClient{.manifestUrl = site.baseUrl() + u"/latest.json"_s};
      args.lookup.timers = &root.timers;
    });
  }
  // Ctrl+F, then Enter on the first result once it is listed.
  void lookUpAndChooseTheFirst() {
    editor->chartField()->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    KeyboardListNavigatorState* list = nullptr;
    // The dialog and its list may not exist yet, so both are looked up again on each pass. The
    // wait ends at two items, although serveSheet supplies one search result.
    pumpUntil([&] {
      auto* route = qobject_cast<DialogRoute*>(root.navigator->currentRoute());
      list = route ? route->findChild<KeyboardListNavigatorState*>(u"ug-results"_s) : nullptr;
      return list && list->itemCount() == 2;
    });
    list->move(0);
    key(Qt::Key_Return);
  }
  // The text waited for must not be in the chart beforehand, or the wait ends at once. The match
  // is case-sensitive: "Blue moon" is found in the sheet's lyrics but not in a "{title: Blue
  // Moon}" line.
  void waitForChart(const QString& part) {
    pumpUntil([&] { return editor->chartText().contains(part); });
  }

  FakeDownloadSite site;
  LoopbackHttpServer service{LoopbackTlsIdentity::throwAway()};
};

TEST_F(Lookup, AReplacedChartKeepsTheSongsCapoTempoAndKey) {
  // The sheet offers capo 5 and key Am against the song's capo 3, tempo 92 and key G, so a value
  // taken from the wrong side shows up.
  serveSheet(u"[ch]Am[/ch]\nBlue moon"_s, ValueMap{{u"tonality_name"_s, u"Am"_s}}, Value(ValueMap{{u"capo"_s, 5}}));
  openLookupEditor(givenSong(u"Blue Moon"_s, u"{key: G}\n{capo: 3}\n{tempo: 92}\n[G]old"_s));
  const std::optional<QString> keyBefore = editor->storageKey();
  lookUpAndChooseTheFirst();
  pumpUntil([&] { return dialogTexts().contains(u"Replace the current chart?"_s); });
  EXPECT_TRUE(dialogTexts().contains(u"The imported chart will replace the current chart."_s));
  press(u"Replace"_s);
  waitForChart(u"Blue moon"_s);
  const QString chart = editor->chartText();
  EXPECT_EQ(directiveValue(chart, u"capo"_s), u"3"_s);
  EXPECT_EQ(directiveValue(chart, u"tempo"_s), u"92"_s);
  // Neither the song's key directive nor one for the sheet's Am is in the new chart; that the song
  // kept its key is checked through storageKey().
  EXPECT_FALSE(directiveValue(chart, u"key"_s));
  EXPECT_FALSE(chart.contains(u"{title"_s));
  EXPECT_EQ(editor->storageKey(), keyBefore);
  // One chart import of the editor's: its chip, and Undo back to the chart
  // before the lookup.
  ASSERT_TRUE(editor->status());
  EXPECT_EQ(editor->status()->message, u"Converted from Ultimate Guitar"_s);
  EXPECT_TRUE(editor->status()->changeFormat);
  EXPECT_FALSE(editor->status()->changeReading);
  editor->status()->undo();
  // Undo brings back the exact text, including the {key: G} line that the import had dropped, and
  // clears the chip.
  EXPECT_EQ(editor->chartText(), u"{key: G}\n{capo: 3}\n{tempo: 92}\n[G]old"_s);
  EXPECT_FALSE(editor->status());
}

TEST_F(Lookup, ANewSongTakesTheSheetsTitleOnlyWhenItsOwnIsBlank) {
  serveSheet(u"{capo: 2}\n[ch]G[/ch]\nBlue moon"_s, {}, Value(ValueMap{{u"capo"_s, 2}}));
  openLookupEditor();
  editor->setArtist(u"The Band"_s);
  lookUpAndChooseTheFirst();
  waitForChart(u"Blue moon"_s);  // a new song is not asked
  EXPECT_TRUE(editor->chartText().startsWith(u"{title: Blue Moon}\n"_s));
  EXPECT_FALSE(editor->chartText().contains(u"{artist"_s));
  // The sheet gives its capo twice, as a directive in the text and in the metadata, and it must
  // end up in the chart once.
  EXPECT_EQ(editor->chartText().count(u"{capo"_s), 1);

  // With neither field blank and no key, tempo or capo to carry over, the sheet's text passes
  // through unchanged.
  EXPECT_EQ(chartLookupText(
                UgSheet{u"T"_s, u"A"_s, std::nullopt, std::nullopt, u"x"_s},
                ChartLookupForm{.titleBlank = false, .artistBlank = false, .songKey = {}, .tempo = {}, .capo = {}}),
            u"x"_s);
}

// The service's sheets are in standard notation: under German notation
// its B shows as H, and the chip has no reading note.
TEST_F(Lookup, UnderGermanNotationASheetIsReadAsStandardWithoutANote) {
  givenGermanNotation();
  serveSheet(u"[ch]B[/ch]\nBlue moon"_s);
  openLookupEditor();
  editor->setArtist(u"The Band"_s);
  lookUpAndChooseTheFirst();
  waitForChart(u"Blue moon"_s);
  // In German notation B means B flat and H means B. Had the sheet been read as German, its B
  // would have stayed a B.
  EXPECT_TRUE(editor->chartText().contains(u"[H]"_s)) << editor->chartText().toStdString();
  ASSERT_TRUE(editor->status());
  EXPECT_EQ(editor->status()->message, u"Converted from Ultimate Guitar"_s);
}

TEST_F(Lookup, AnExistingSongWithABlankChartIsNotAsked) {
  serveSheet(u"[ch]G[/ch]\nBlue moon"_s);
  openLookupEditor(givenSong(u"Blue Moon"_s, u"   "_s));
  lookUpAndChooseTheFirst();
  waitForChart(u"Blue moon"_s);
  // Lets a late dialog appear before its absence is checked; without this the check could pass too
  // early.
  drainEvents();
  EXPECT_FALSE(qobject_cast<DialogRoute*>(root.navigator->currentRoute()));  // no question
}

TEST_F(Lookup, SwitchedOffTheCommandSearchesTheWebWithTheQuotedTitle) {
  givenSwitchedOff();
  openLookupEditor();
  // The editor opens with the import still on, so the texts below are checked once the manifest
  // has taken effect.
  pumpUntil([&] { return !editor->chartLookup()->ugImportEnabled(); });
  EXPECT_EQ(editor->pill(u"find-chords"_s)->options().text, u"Find chords & lyrics"_s);
  EXPECT_TRUE(
      editor->chartField()->placeholderText().contains(u"Ctrl+F looks up this song's chords and lyrics on the web."_s));
  bool listed = false;
  for (const ShortcutEntry& entry : AppShortcutRegistry::forScreen(u"Edit Song"_s)) {
    if (entry.keysLabel == u"Ctrl+F"_s) listed = entry.description == u"Find chords & lyrics"_s;
  }
  EXPECT_TRUE(listed);

  editor->chartField()->setFocus();
  key(Qt::Key_F, Qt::ControlModifier);
  pumpUntil([&] { return message() == u"Enter a title or artist first"_s; });
  EXPECT_TRUE(root.launcher.opened.isEmpty());

  editor->setTitle(u"Blue Moon"_s);
  // The & must be encoded in the URL, or it would end the q parameter and start a second one. The
  // title is quoted in the search, the artist is not.
  editor->setArtist(u"The & Band"_s);
  key(Qt::Key_F, Qt::ControlModifier);
  pumpUntil([&] { return root.launcher.opened.size() == 1; });
  const QUrl opened = root.launcher.opened.front();
  EXPECT_EQ(opened.scheme(), u"https"_s);
  EXPECT_EQ(opened.path(), u"/search"_s);
  const QUrlQuery query(opened);
  EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
  EXPECT_EQ(query.queryItemValue(u"q"_s, QUrl::FullyDecoded),
            u"\"Blue Moon\" The & Band (chords OR chordpro OR lyrics OR genius)"_s);
  // The web search replaces the import: no search request reached the chart service.
  EXPECT_EQ(service.requestCount(u"/search.php"_s), 0);
}

TEST_F(Lookup, AManifestThatCannotBeReadLeavesTheImportOn) {
  site.answer(500, "oops");
  openLookupEditor();
  drainEvents();
  // The import is on before any manifest arrives, so the check means something only after the
  // failed request was made. The second drain gives the error answer time to be handled.
  pumpUntil([&] { return site.requestCount() >= 1; });
  drainEvents();
  EXPECT_TRUE(editor->chartLookup()->ugImportEnabled());
  EXPECT_EQ(editor->chartLookup()->findLyricsHint(), u"Ctrl+F imports this song's chart from Ultimate Guitar."_s);
}

TEST(ChordsLyricsSearchUrl, ATitleCannotAddParametersOrChangeTheHost) {
  // Unencoded, the & and = would add a parameter, the # would start a fragment and %41 would
  // decode to A.
  const QString terms = chordsLyricsSearchTerms(std::nullopt, u"a&b=c#d%41+e?f/g"_s, u""_s);
  const QUrl url = chordsLyricsSearchUrl(terms);
  EXPECT_EQ(url.host(), u"www.google.com"_s);
  EXPECT_EQ(url.fragment(), QString());
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItems().size(), 1);
  EXPECT_EQ(query.queryItemValue(u"q"_s, QUrl::FullyDecoded), terms);
  // Typed text takes the place of both title and artist, and is not quoted.
  EXPECT_EQ(chordsLyricsSearchTerms(u"typed"_s, u"T"_s, u"A"_s), u"typed (chords OR chordpro OR lyrics OR genius)"_s);
}

}  // namespace
}  // namespace qv::test
