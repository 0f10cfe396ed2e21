// The tag edits over the library database: one transaction per call, the
// local-edit step for tags, setTagColors for colours, the undo and the
// colours after the editor's save.
#include "tags/tag_edits.h"
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "records/tag_colors.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"
#include "tags/tags_dialog_result.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Each test seeds songs with raw SQL, runs an edit to its end through runTask and reads the rows
// back through the repositories, so the checks see what was stored as well as what the edit
// returned.
class TagEditsTest : public LibraryFixture {
 protected:
  // The base fixture goes first because the repositories are built on its db(). LocalIdentity is
  // one shared instance, so it is reset before the uid is set and nothing from an earlier test
  // carries over.
  void SetUp() override {
    LibraryFixture::SetUp();
    LocalIdentity::resetForTesting();
    LocalIdentity::instance().setUid(u"me"_s);
    repos_ = std::make_unique<DriftRepositories>(db());
  }
  // The repositories stand on db(), so they are dropped before the base fixture tears down.
  void TearDown() override {
    repos_.reset();
    LibraryFixture::TearDown();
  }

  const Repositories& repos() { return *repos_; }

  // A synced song of kSyncedBand, written past the repositories and not
  // pending.
  void addSong(const QString& id, const QString& title, const QStringList& tags, const TagColorMap& colors = {},
               bool deleted = false) {
    // The spelling goes into the array as given, which lets a test seed " rock " or "ROCK" beside
    // the key "rock".
    const QString tagsJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tags)).toJson(QJsonDocument::Compact));
    // With pending_sync at 0 and another member as the last writer, a pending flag seen later can
    // only come from the call under test.
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, tags_json, tag_colors_json, updated_at, updated_by, "
        u"deleted, pending_sync) VALUES (?, ?, ?, '', ?, ?, ?, 'other', ?, 0)"_s,
        {id, kSyncedBand, title, tagsJson, encodeTagColorsJson(colors), secs(now()), deleted}, {u"songs"_s});
  }

  // The lookup is dereferenced unchecked, so the id must belong to a seeded song. A song marked
  // deleted is still found, which the undo test relies on.
  Song stored(const QString& id) { return *runTask(repos().songs().getById(id)); }
  bool pending(const QString& id) { return row(u"songs"_s, id).at(u"pending_sync"_s).toInt() != 0; }

  // The ids limit which songs gain or lose tags. Colours reach the band's other songs too: the
  // colours test passes an empty set and still gets two changes.
  QList<TagChange> apply(const TagsDialogResult& result, const QSet<QString>& ids) {
    return runTask(applyTagEdits(repos(), kSyncedBand, result, ids));
  }

  // The key is the folded form that tags are compared by, the name is the spelling that gets
  // stored.
  static TagsDialogResult adding(const QString& key, const QString& name) {
    TagsDialogResult result;
    result.added.set(key, name);
    return result;
  }

 private:
  std::unique_ptr<DriftRepositories> repos_;
};

TEST_F(TagEditsTest, ColoursOnly_WritesTheSongsCarryingTheTagWithAnotherColour_ColourPairsOnly) {
  // Only a and b may change when rock becomes 2: " rock " matches the key despite its spaces, c
  // lacks the tag, d already has 2 under "ROCK", and e is deleted.
  addSong(u"a"_s, u"A"_s, {u"Rock"_s}, {{u"rock"_s, 1}});
  addSong(u"b"_s, u"B"_s, {u" rock "_s, u"Jazz"_s}, {{u"rock"_s, 3}, {u"jazz"_s, 4}});
  addSong(u"c"_s, u"C"_s, {u"Jazz"_s});
  addSong(u"d"_s, u"D"_s, {u"ROCK"_s}, {{u"rock"_s, 2}});
  addSong(u"e"_s, u"E"_s, {u"Rock"_s}, {}, true);
  TagsDialogResult result;
  result.colors = {{u"rock"_s, 2}};
  const QList<TagChange> changes = apply(result, {});
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[0].songId, u"a"_s);
  EXPECT_EQ(changes[1].songId, u"b"_s);
  for (const TagChange& change : changes) {
    // An absent tag pair tells the undo to leave the song's tags alone.
    EXPECT_FALSE(change.tagsBefore);
    EXPECT_FALSE(change.tagsAfter);
  }
  EXPECT_EQ(changes[0].colorsBefore, (TagColorMap{{u"rock"_s, 1}}));
  EXPECT_EQ(changes[0].colorsAfter, (TagColorMap{{u"rock"_s, 2}}));
  // Only the edited key is replaced, so jazz keeps its 4.
  EXPECT_EQ(stored(u"b"_s).tagColors, (TagColorMap{{u"rock"_s, 2}, {u"jazz"_s, 4}}));
  EXPECT_EQ(stored(u"b"_s).tags, (QStringList{u" rock "_s, u"Jazz"_s})) << "tags untouched";
  EXPECT_TRUE(pending(u"a"_s));
  for (const QString& id : {u"c"_s, u"d"_s, u"e"_s}) EXPECT_FALSE(pending(id)) << id.toStdString();
}

TEST_F(TagEditsTest, TaggingThreeSongs_TwoListsChangeNewTagsTakeTheBandColourInTitleOrder) {
  // The songs go in out of title order, so returning them in the order of insertion would fail the
  // checks below.
  addSong(u"s3"_s, u"Cello"_s, {u"Live"_s}, {{u"live"_s, 5}});
  addSong(u"s1"_s, u"Alpha"_s, {u"Rock"_s});
  addSong(u"s2"_s, u"Bravo"_s, {});
  // Each song that carries live has colour 5, so there is just one band colour that s1 and s2 can
  // take.
  addSong(u"other"_s, u"Delta"_s, {u"live"_s}, {{u"live"_s, 5}});
  TagsDialogResult result = adding(u"live"_s, u"Live"_s);
  result.added.set(u"fresh"_s, u"Fresh"_s);
  // The id "nope" matches no row and is passed over without failing the call, hence three changes
  // for four ids.
  const QList<TagChange> changes = apply(result, {u"s1"_s, u"s2"_s, u"s3"_s, u"nope"_s});
  ASSERT_EQ(changes.size(), 3);
  EXPECT_EQ(changes[0].songId, u"s1"_s);
  EXPECT_EQ(changes[1].songId, u"s2"_s);
  EXPECT_EQ(changes[2].songId, u"s3"_s) << "s3 gains only Fresh";
  // New tags go behind the existing ones, in the order they were added to the result: Live, then
  // Fresh.
  EXPECT_EQ(changes[0].tagsAfter, (QStringList{u"Rock"_s, u"Live"_s, u"Fresh"_s}));
  EXPECT_EQ(stored(u"s1"_s).tags, (QStringList{u"Rock"_s, u"Live"_s, u"Fresh"_s}));
  EXPECT_EQ(stored(u"s1"_s).tagColors, (TagColorMap{{u"live"_s, 5}})) << "the band's Teal; Fresh stores none";
  EXPECT_EQ(stored(u"s3"_s).tags, (QStringList{u"Live"_s, u"Fresh"_s}));
  // s3 had live at 5 before, and Fresh has no band colour to take, so its map stays the same and
  // the change carries no colour pair.
  EXPECT_FALSE(changes[2].colorsBefore) << "its colours did not change";

  const QList<TagChange> again = apply(adding(u"live"_s, u"Live"_s), {u"s1"_s, u"s3"_s});
  EXPECT_TRUE(again.isEmpty()) << "both carry it already";
  // An empty result names no tag and no colour, so selecting a song is not enough to produce a
  // change.
  EXPECT_TRUE(apply(TagsDialogResult{}, {u"s1"_s}).isEmpty());
}

TEST_F(TagEditsTest, Undo_KeepsLaterTagsRestoresRemovedAndOnlyTheEditsColours_SkipsDeletedSongs) {
  addSong(u"s1"_s, u"Alpha"_s, {u"Rock"_s, u"Ballad"_s}, {{u"rock"_s, 1}, {u"ballad"_s, 3}});
  addSong(u"s2"_s, u"Bravo"_s, {u"Rock"_s}, {{u"rock"_s, 1}});
  // s1 gains Live and loses Ballad. s2 is not among the ids but carries rock, so the new colour
  // alone makes it the second change.
  TagsDialogResult result = adding(u"live"_s, u"Live"_s);
  result.removed = {u"ballad"_s};
  result.colors = {{u"rock"_s, 2}};
  const QList<TagChange> changes = apply(result, {u"s1"_s});
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(stored(u"s1"_s).tags, (QStringList{u"Rock"_s, u"Live"_s}));
  // Ballad's colour 3 left the map together with the tag, so the undo has to bring back both.
  EXPECT_EQ(stored(u"s1"_s).tagColors, (TagColorMap{{u"rock"_s, 2}}));

  // Meanwhile another member adds Jazz and colours it; s2 goes to the trash.
  exec(
      u"UPDATE songs SET tags_json = '[\"Rock\",\"Live\",\"Jazz\"]', tag_colors_json = '{\"jazz\":6,\"rock\":2}' "
      u"WHERE id = 's1'"_s,
      {}, {u"songs"_s});
  exec(u"UPDATE songs SET deleted = 1 WHERE id = 's2'"_s, {}, {u"songs"_s});
  // The undo works on the row as it is now, not on a saved copy: Live goes, Ballad returns to
  // index 1 and Jazz stays, giving Rock, Ballad, Jazz. In the colours rock goes from 2 back to 1,
  // ballad 3 returns and jazz 6 is kept.
  runTask(undoTagEdits(repos(), changes));
  const Song s1 = stored(u"s1"_s);
  EXPECT_EQ(s1.tags, (QStringList{u"Rock"_s, u"Ballad"_s, u"Jazz"_s}));
  EXPECT_EQ(s1.tagColors, (TagColorMap{{u"rock"_s, 1}, {u"ballad"_s, 3}, {u"jazz"_s, 6}}));
  EXPECT_EQ(stored(u"s2"_s).tagColors, (TagColorMap{{u"rock"_s, 2}})) << "deleted since: skipped";
  // A change for an id without a row and an empty list of changes must both finish quietly; these
  // calls pass by not throwing.
  TagChange unknown;
  unknown.songId = u"nope"_s;
  unknown.tagsBefore = QStringList{};
  unknown.tagsAfter = QStringList{u"x"_s};
  runTask(undoTagEdits(repos(), {unknown}));
  runTask(undoTagEdits(repos(), {}));
}

TEST_F(TagEditsTest, OverTheLimit_RefusedBeforeTheTransaction_NothingWritten) {
  QStringList twenty;
  // The tags t0 to t19 fill a song to the limit exactly, so one more tag is too many.
  for (int i = 0; i < kSongTagCountLimit; ++i) twenty << u"t%1"_s.arg(i);
  addSong(u"s1"_s, u"Alpha"_s, twenty);
  addSong(u"s2"_s, u"Bravo"_s, twenty);
  addSong(u"s3"_s, u"Cello"_s, {});
  // Tracing starts after the seeding, so only statements of the edits below are counted.
  startTrace();
  try {
    // s3 has room for the tag, yet it shares the call with two full songs and must be refused
    // along with them.
    apply(adding(u"live"_s, u"Live"_s), {u"s1"_s, u"s2"_s, u"s3"_s});
    FAIL() << "no refusal";
  } catch (const InputLimitException& e) {
    EXPECT_EQ(e.message(), u"2 songs already have 20 tags."_s);
  }
  // The lambda reads the trace anew on each call, so its second use also counts the edit made in
  // between.
  const auto transactions = [this] {
    return std::count_if(traced.begin(), traced.end(), [](const QString& s) { return s.startsWith(u"BEGIN"_s); });
  };
  EXPECT_EQ(transactions(), 0) << "refused before the transaction";
  for (const QString& id : {u"s1"_s, u"s2"_s, u"s3"_s}) {
    EXPECT_FALSE(pending(id)) << id.toStdString();
  }
  EXPECT_TRUE(stored(u"s3"_s).tags.isEmpty());
  apply(adding(u"live"_s, u"Live"_s), {u"s3"_s});
  EXPECT_EQ(transactions(), 1) << "the trace sees the transaction of an edit that passes";
}

TEST_F(TagEditsTest, FailureInsideTheTransaction_LeavesEverySongOfTheCallAsItWas) {
  // addSong bypasses the repositories, which is how a title one character over the limit can get
  // into the table at all. Its B sorts behind Alpha, so s1 is handled first.
  addSong(u"s1"_s, u"Alpha"_s, {u"Rock"_s});
  // The local-edit step refuses this one's title, after Alpha was written.
  addSong(u"s2"_s, u"B"_s + QString(kSongTitleLimit, u'x'), {u"Rock"_s});
  try {
    apply(adding(u"live"_s, u"Live"_s), {u"s1"_s, u"s2"_s});
    FAIL() << "no refusal";
  } catch (const InputLimitException&) {
  }
  // Both the old tag list and the clear pending flag must be back, since writing s1 had changed
  // the two together.
  EXPECT_EQ(stored(u"s1"_s).tags, QStringList{u"Rock"_s});
  EXPECT_FALSE(pending(u"s1"_s));
  EXPECT_FALSE(pending(u"s2"_s));
}

TEST_F(TagEditsTest, ColoursAfterSave_PendingForNewTagsUnlessTheBandStoresOne_AdoptFillsMissing) {
  addSong(u"band"_s, u"Band"_s, {u"Known"_s, u"Rock"_s}, {{u"known"_s, 4}, {u"rock"_s, 1}});
  addSong(u"s1"_s, u"Alpha"_s, {u"Rock"_s, u"Fresh"_s, u"Known"_s});
  // The offered colours differ from the band's, so the stored number tells its source: 7 can only
  // be the pending one, 4 only the band's instead of the offered 9.
  const TagColorMap pending{{u"fresh"_s, 7}, {u"known"_s, 9}, {u"rock"_s, 3}};
  runTask(syncTagColorsAfterSave(repos(), kSyncedBand, false, pending, {u"Rock"_s}, u"s1"_s));
  EXPECT_EQ(stored(u"s1"_s).tagColors, (TagColorMap{{u"fresh"_s, 7}, {u"known"_s, 4}}))
      << "new: Fresh takes its pending colour, Known the band's; Rock was there before";

  // Here all three tags were in the list before the save and nothing is pending, so only adopting
  // can add a colour: rock takes the band's 1, while fresh and known keep theirs.
  runTask(syncTagColorsAfterSave(repos(), kSyncedBand, true, {}, {u"Rock"_s, u"Fresh"_s, u"Known"_s}, u"s1"_s));
  EXPECT_EQ(stored(u"s1"_s).tagColors, (TagColorMap{{u"fresh"_s, 7}, {u"known"_s, 4}, {u"rock"_s, 1}}))
      << "adopting fills the key the song lacks";

  // The clock moves on 5 s so that a needless write would show as a later updatedAt; at the same
  // instant it could go unseen.
  clock.advanceMs(5000);
  const QDateTime before = stored(u"s1"_s).updatedAt;
  runTask(syncTagColorsAfterSave(repos(), kSyncedBand, true, {}, {u"Rock"_s, u"Fresh"_s, u"Known"_s}, u"s1"_s));
  EXPECT_EQ(stored(u"s1"_s).updatedAt, before) << "the same map writes nothing";
  // A song id without a row must be passed over without throwing.
  runTask(syncTagColorsAfterSave(repos(), kSyncedBand, true, {}, {}, u"gone"_s));
}

}  // namespace
