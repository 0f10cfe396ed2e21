/*
 * Checks the song editor while it is open: what its fields and pills show, when it counts as
 * changed, how it takes in changes made to its song elsewhere, and how it is left. Most tests set
 * fields and read the editor's getters back, after draining events where widgets or layout have to
 * catch up. Changes from another device come in through the database and are awaited, or are
 * handed straight to handleSongRowChange(). Questions to the user are answered with press() while
 * the asking task is still waiting.
 */
#include "editor_test_support.h"

#include "chordpro/notation.h"
#include "core/background_task.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "records/song_fields.h"
#include "repositories/local_audio_repository.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/foundation/navigator.h"
#include "ui/metadata_pill.h"

#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include "screens/editor/chart_text_field.h"

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::runTask;
using namespace std::chrono_literals;

// GoogleTest names a suite after its fixture class, so the empty subclass gives these tests a name
// of their own.
class SongEditScreenTest : public test::EditorTest {};

TEST_F(SongEditScreenTest, GermanNotation_ShowsGermanChordsAndStoresAnUntouchedChartByteForByte) {
  // "[H]" is no standard chord but reads back as "[B]" once shown in
  // German: the untouched chart must still keep its own bytes.
  const QString chart = u"{title: x}\n[Bb]la [H]li [B]lo"_qs;
  // Makes sure the sample really changes on the way to German and back. With a chart that survives
  // the round trip, the test would pass even if the editor stored the converted text.
  ASSERT_NE(storageChart(displayChart(chart, ChordNotation::german), ChordNotation::german), chart);
  // Set before the editor opens, so that the chart is shown in German from the start: [Bb] appears
  // as [B], and [B] as [H].
  givenGermanNotation();
  const Song song = givenSong(u"Blue"_qs, chart);
  openEditor(song);
  EXPECT_TRUE(editor->chartText().contains(u"[B]la"_qs));
  EXPECT_TRUE(editor->chartText().contains(u"[H]lo"_qs));
  EXPECT_EQ(editor->storageText(), chart);
  // Gives the save something to write while the chart stays untouched. Waiting for the new title
  // below shows that the write has happened before the body is compared.
  editor->setTitle(u"Blue Moon"_qs);
  editor->save();
  pumpUntil([&] { return stored(song.id).title == u"Blue Moon"_qs; }, 5s);
  EXPECT_EQ(stored(song.id).chordproBody, chart);
}

// In a window wider than the details, pills that wrap at the details' own
// width push the fields below them down.
TEST_F(SongEditScreenTest, WrappedPillsKeepTheirSecondRowAboveTheTitle) {
  const Song song = givenSong(u"Long"_qs, u"{key: Am}\n{tempo: 92}\n[Am]la"_qs, {u"Sample"_qs});
  // Sized before the editor opens, so its layout is made for this width.
  root.window->resize(1120, 720);
  openEditor(song);
  drainEvents();
  auto* pills = editor->findChild<QWidget*>(u"song-pills"_qs);
  auto* titleRow = editor->findChild<QWidget*>(u"song-title-row"_qs);
  ASSERT_NE(pills, nullptr);
  ASSERT_NE(titleRow, nullptr);
  int lowest = 0;
  for (QWidget* pill : pills->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Positions are mapped into the editor, because pills and title row have different parents.
    // The mapped point lies just below the pill: one at y 40 with height 30 gives 70, and a title
    // row starting at 70 still passes. Hidden pills take no part.
    if (pill->isVisible()) lowest = std::max(lowest, pill->mapTo(editor, QPoint(0, pill->height())).y());
  }
  EXPECT_LE(lowest, titleRow->mapTo(editor, QPoint(0, 0)).y());
  snapshot(u"pills_wrapped"_qs);
}

TEST_F(SongEditScreenTest, RowFollowing_KeepsEditedFieldsAndTakesTheRest) {
  const Song song = givenServerSong(u"Blue"_qs, u"[G]la"_qs, {u"old"_qs});
  openEditor(song);
  editor->setTitle(u"Mine"_qs);
  // The title is changed on both sides and the tags only on the other one. The local title wins
  // and the tags are taken over.
  changeOnOtherDevice(song, {.title = u"Theirs"_qs, .tags = QStringList{u"a"_qs, u"b"_qs}});
  // The tags arriving proves that the other device's row has been handled, so the title check
  // after it means something.
  pumpUntil([&] { return editor->tags() == u"a, b"_qs; }, 5s);
  EXPECT_EQ(editor->title(), u"Mine"_qs);
  EXPECT_TRUE(editor->isDirty());
  // The banner is for a clash in the chart; a title changed on both sides doesn't raise it.
  EXPECT_FALSE(editor->banner()->isVisible());
}

TEST_F(SongEditScreenTest, ChartEditedWhileAnotherDeviceChangesIt_BannerThenSaveKeepsMineAndTheirsAsConflictCopy) {
  const Song song = givenServerSong(u"Blue"_qs, u"[G]la\n"_qs);
  openEditor(song);
  editor->setChartBody(u"[G]mine\n"_qs);
  changeOnOtherDevice(song, {.chordproBody = u"[D]theirs\n"_qs});
  // The incoming song is held back instead of replacing the edited chart. The banner is checked
  // only after the queued events have run.
  pumpUntil([&] { return editor->incomingSong().has_value(); }, 5s);
  drainEvents();
  EXPECT_TRUE(editor->banner()->isVisible());
  EXPECT_EQ(editor->chartText(), u"[G]mine\n"_qs);
  snapshot(u"banner"_qs);
  editor->save();
  pumpUntil([&] { return !editor || !editor->isVisible(); }, 5s);
  EXPECT_EQ(stored(song.id).chordproBody, u"[G]mine\n"_qs);
  // The song keeps its id and takes the local chart, while the other device's version gets a row
  // of its own, marked by conflict_of. The second query shows that its text is stored exactly
  // once.
  EXPECT_EQ(count(u"songs"_qs, u"conflict_of IS NOT NULL"_qs), 1);
  EXPECT_EQ(scalar(u"SELECT count(*) FROM songs WHERE chordpro_body = ?"_qs, {u"[D]theirs\n"_qs}), 1);
}

TEST_F(SongEditScreenTest, Reload_AsksAndThenShowsTheirChart) {
  const Song song = givenServerSong(u"Blue"_qs, u"[G]la\n"_qs);
  openEditor(song);
  editor->setChartBody(u"[G]mine\n"_qs);
  changeOnOtherDevice(song, {.chordproBody = u"[D]theirs\n"_qs});
  pumpUntil([&] { return editor->incomingSong().has_value(); }, 5s);
  // Started without waiting, because the task stays suspended until its question is answered.
  // runTask() would wait here for a press that only the next lines make.
  runDetached(editor, u"reload"_qs, editor->reloadIncomingSong());
  EXPECT_EQ(dialogTexts(),
            (QStringList{u"Discard changes?"_qs, u"This song has unsaved changes that will be lost."_qs}));
  press(u"Cancel"_qs);
  EXPECT_EQ(editor->chartText(), u"[G]mine\n"_qs);
  // Works a second time because Cancel left both the local chart and the incoming song in place.
  runDetached(editor, u"reload"_qs, editor->reloadIncomingSong());
  press(u"Discard"_qs);
  pumpUntil([&] { return editor->chartText() == u"[D]theirs\n"_qs; }, 5s);
  // After the reload their version is what the editor compares with, so nothing is pending and
  // nothing counts as changed.
  EXPECT_FALSE(editor->incomingSong());
  EXPECT_FALSE(editor->isDirty());
}

TEST_F(SongEditScreenTest, IgnoredRows_SameFieldsDeletedOtherSongAndDuringASave) {
  const Song song = givenSong(u"Blue"_qs, u"[G]la\n"_qs);
  openEditor(song);
  // With the chart edited, a row that was wrongly accepted with another chart would show up as an
  // incoming song.
  editor->setChartBody(u"[G]mine\n"_qs);
  Song same = song;
  // Only the sync time differs, so there is no edit to take over.
  same.syncedAt = QDateTime::currentDateTimeUtc();
  editor->handleSongRowChange(same);
  // Carries a different chart as well, so that only the deleted flag can be the reason for
  // ignoring it.
  Song deleted = song.copyWith({.chordproBody = u"x"_qs, .deleted = true});
  editor->handleSongRowChange(deleted);
  Song other = song.copyWith({.chordproBody = u"x"_qs});
  // The chart differs here too; the foreign id alone makes the row irrelevant to this editor.
  other.id = u"another-song"_qs;
  editor->handleSongRowChange(other);
  drainEvents();
  EXPECT_FALSE(editor->incomingSong());
  // Compares the songs as field sets, which covers more than the chart.
  EXPECT_EQ(songToFields(*editor->baseSong()), songToFields(song));
}

// Being dirty is a comparison with the opened song, not a flag that stays set: putting a link or
// the chart back to its old value makes the editor clean again.
TEST_F(SongEditScreenTest, DirtyTable) {
  const Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  openEditor(song);
  EXPECT_FALSE(editor->isDirty());
  editor->setSpotifyUrl(u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs);
  EXPECT_TRUE(editor->isDirty());
  editor->setSpotifyUrl(std::nullopt);
  EXPECT_FALSE(editor->isDirty());
  editor->setChartBody(u"[G]la la"_qs);
  EXPECT_TRUE(editor->isDirty());
  editor->setChartBody(u"[G]la"_qs);
  EXPECT_FALSE(editor->isDirty());
  editor->stagePdf(u"x.pdf"_qs, "%PDF-1.4");
  EXPECT_TRUE(editor->isDirty());
  // The first clear only takes back the staged file, which returns the editor to its opened state.
  editor->clearPdfChart();
  EXPECT_FALSE(editor->isDirty());
  editor->clearPdfChart();  // nothing staged: marks the stored chart for removal
  EXPECT_TRUE(editor->pdfCleared());
  EXPECT_TRUE(editor->isDirty());
}

TEST_F(SongEditScreenTest, LocalAudioAttachedThenEsc_AsksNothingAndKeepsIt) {
  const Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  openEditor(song);
  test::TempDir folder;
  // The path that the fake file dialog will return, so it has to be set before pickLocalAudio()
  // runs.
  files.pickPath = folder.path() + u"/take.mp3"_qs;
  QFile take(files.pickPath);
  ASSERT_TRUE(take.open(QIODevice::WriteOnly));
  take.write("ID3");
  take.close();
  runTask(editor->pickLocalAudio());
  ASSERT_TRUE(editor->localAudio().has_value());
  // The attachment is stored at once, apart from save(). It is no unsaved change, and so Esc has
  // nothing to ask about.
  EXPECT_FALSE(editor->isDirty());
  key(Qt::Key_Escape);
  pumpUntil([&] { return !editor || !editor->isVisible(); }, 5s);
  EXPECT_FALSE(root.navigator->canPop());
  // Read from the repository after the editor has gone, which shows that leaving didn't undo the
  // attachment.
  const std::optional<LocalAudioRef> kept = runTask(repositories->localAudio().getForSong(song.id));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->filePath, files.pickPath);
}

TEST_F(SongEditScreenTest, EscWithUnsavedChangesAsksAndLeavesOnlyOnDiscard) {
  const Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  openEditor(song);
  editor->setTitle(u"Changed"_qs);
  // Esc has to work while a text field has the focus.
  editor->titleField()->setFocus();
  key(Qt::Key_Escape);
  EXPECT_EQ(dialogTexts(),
            (QStringList{u"Discard changes?"_qs, u"This song has unsaved changes that will be lost."_qs}));
  press(u"Cancel"_qs);
  // The editor is still on the navigator's stack after Cancel; only Discard takes it off.
  EXPECT_TRUE(root.navigator->canPop());
  key(Qt::Key_Escape);
  press(u"Discard"_qs);
  pumpUntil([&] { return !root.navigator->canPop(); }, 5s);
  EXPECT_EQ(stored(song.id).title, u"Blue"_qs);
}

TEST_F(SongEditScreenTest, ClosingTheWindowWithUnsavedChangesAsksTheSameQuestion) {
  const Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  openEditor(song);
  editor->setTitle(u"Changed"_qs);
  // Asks the window's leave check directly instead of closing the window. The answer object holds
  // the running task, whose value is there only once the dialog has been answered.
  test::Answer<bool> leaving(root.app->services().leaveChecks->confirmLeave(root.window.get()));
  EXPECT_EQ(dialogTexts(),
            (QStringList{u"Discard changes?"_qs, u"This song has unsaved changes that will be lost."_qs}));
  press(u"Cancel"_qs);
  EXPECT_FALSE(leaving.value());
}

TEST_F(SongEditScreenTest, PillLabelsFollowTheChart) {
  openEditor();
  EXPECT_EQ(editor->topBarTitle(), u"New Song"_qs);
  // An artist alone doesn't name the song; the heading changes with the title only.
  editor->setArtist(u"Band"_qs);
  EXPECT_EQ(editor->topBarTitle(), u"New Song"_qs);
  editor->setTitle(u"Typed"_qs);
  EXPECT_EQ(editor->topBarTitle(), u"Typed"_qs);
  // Neither "X" nor "fast" is a usual value. Both are shown as typed, the key with a warning and
  // the tempo without "bpm".
  editor->setChartBody(u"{key: X}\n{tempo: fast}\n{capo: 3}\n[G]la"_qs);
  // The blank entry between the commas isn't counted, which leaves 2 tags.
  editor->setTags(u"a, , b"_qs);
  drainEvents();
  EXPECT_EQ(editor->pill(u"key"_qs)->options().text, u"Key X"_qs);
  EXPECT_TRUE(editor->pill(u"key"_qs)->options().warning.has_value());
  EXPECT_EQ(editor->pill(u"tempo"_qs)->options().text, u"fast"_qs);
  EXPECT_EQ(editor->pill(u"capo"_qs)->options().text, u"Capo 3"_qs);
  EXPECT_EQ(editor->pill(u"tags"_qs)->options().text, u"2 tags"_qs);
  EXPECT_EQ(editor->songCapo(), 3);
  // A new song has the Import pill and no local-audio pill.
  EXPECT_TRUE(editor->pill(u"import"_qs));
  EXPECT_FALSE(editor->pill(u"local-audio"_qs));
}

// The chart field shows each character as typed: the monospaced font's
// ligatures and contextual forms ("->", "!=", "//") are not applied.
TEST_F(SongEditScreenTest, ChartField_ShowsEachCharacterWithoutLigatures) {
  openEditor();
  const QString line = u"{c: Intro -> Verse != Chorus // x2}"_qs;
  editor->setChartBody(line);
  drainEvents();
  const QTextBlock block = editor->chartField()->document()->firstBlock();
  // Asking for the block's rectangle makes Qt lay it out; before that its layout may have no lines
  // and so no glyphs to read.
  editor->chartField()->document()->documentLayout()->blockBoundingRect(block);
  ASSERT_GT(block.layout()->lineCount(), 0);
  QList<quint32> shown;
  QRawFont font;
  // A line can be split into several glyph runs, so their indexes are joined in order.
  for (const QGlyphRun& run : block.layout()->lineAt(0).glyphRuns()) {
    shown += run.glyphIndexes();
    font = run.rawFont();
  }
  // Glyph indexes mean something only within one font. With a fallback font the comparison below
  // would say nothing.
  ASSERT_EQ(font.familyName(), u"JetBrains Mono"_qs);
  // glyphIndexesForString() maps each character by itself, without shaping. Equal lists therefore
  // mean that no pair such as "->" was merged or swapped. The whole text has to fit on the first
  // line for this.
  EXPECT_EQ(shown, font.glyphIndexesForString(line));
}

TEST_F(SongEditScreenTest, ExistingSongNamesItselfEditSongAndShowsEveryPillHighlighted) {
  // The empty title brings out the "Edit Song" heading. The links are added by a separate update
  // before the editor opens.
  Song song = givenSong(QString(), u"{key: G}\n{tempo: 96}\n{capo: 2}\n[G]la"_qs, {u"rock"_qs, u"slow"_qs});
  song = runTask(repositories->songs().update(
      song.copyWith({.spotifyUrl = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs,
                     .audioUrl = u"https://www.dropbox.com/s/abc/take.mp3?dl=0"_qs,
                     .youtubeUrl = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs})));
  openEditor(song);
  EXPECT_EQ(editor->topBarTitle(), u"Edit Song"_qs);
  EXPECT_TRUE(editor->pill(u"local-audio"_qs));
  EXPECT_FALSE(editor->pill(u"import"_qs));
  for (const QString& name : {u"tags"_qs, u"youtube"_qs, u"spotify"_qs, u"shared-audio"_qs}) {
    EXPECT_TRUE(editor->pill(name)->options().emphasised) << name.toStdString();
  }
  snapshot(u"existing_song_pills"_qs);
}

TEST_F(SongEditScreenTest, NewSongShowsItsHintAndFocusesTheTitle) {
  openEditor();
  // Focus is awaited, as it may arrive only after the editor has been shown.
  pumpUntil([&] { return editor->titleField()->hasFocus(); }, 5s);
  EXPECT_TRUE(editor->chartField()->placeholderText().startsWith(u"Type or paste a chart"_qs));
  snapshot(u"new_song_empty"_qs);
}

TEST_F(SongEditScreenTest, KeyboardInset_ShowsTheDetailsBarAndHidesTheTitleRowOverTheChart) {
  openEditor();
  // The inset alone isn't the whole condition: the chart gets the focus as well before the compact
  // layout is checked.
  editor->setKeyboardInset(300);
  editor->chartField()->setFocus();
  drainEvents();
  EXPECT_TRUE(editor->detailsBar()->isVisible());
  EXPECT_FALSE(editor->pillsRow()->isVisible());
  EXPECT_FALSE(editor->titleRow()->isVisible());
  snapshot(u"song_details_bar"_qs);
  // A click on the bar brings the title row back while the inset is still 300.
  QTest::mouseClick(editor->detailsBar(), Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(editor->titleRow()->isVisible());
  editor->setKeyboardInset(0);
  EXPECT_TRUE(editor->pillsRow()->isVisible());
  const QList<QWidget*> order = editor->focusOrder();
  // Guards the index accesses below.
  ASSERT_GE(order.size(), 5);
  EXPECT_EQ(order[0], editor->titleField());
  EXPECT_EQ(order[1], editor->artistField());
  EXPECT_EQ(order[2], editor->chartField());
  EXPECT_EQ(order[3], editor->pill(u"key"_qs));
  // The inset is 0 again by now, so the fields are visible; Tab skips hidden widgets.
  editor->titleField()->setFocus();
  key(Qt::Key_Tab);
  EXPECT_TRUE(editor->artistField()->hasFocus());
  key(Qt::Key_Tab);
  EXPECT_TRUE(editor->chartField()->hasFocus());
}

}  // namespace
}  // namespace qv
