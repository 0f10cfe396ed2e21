/*
 * Drives the song editor's save from the outside and checks what ends up in the database, what the
 * user is told and whether the editor closes. Each test opens an editor, fills it through its
 * setters and calls save(), which finishes asynchronously, so the event loop is pumped until a
 * condition holds. Stored songs are then read back through the repositories rather than from the
 * editor. Failures are injected by replacing single steps in args.writes when the editor is
 * opened.
 */
#include "editor_test_support.h"

#include "art/pdf_chart_repository.h"
#include "core/errors.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "screens/editor/chart_text_field.h"

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::runTask;
using namespace std::chrono_literals;

// The co_return after the throw turns this into a coroutine. The error is therefore kept in the
// returned task and surfaces where the task is awaited, as with a real failed write, and not at
// the call itself.
QCoro::Task<> failWith(QString why) {
  throw StateError(why);
  co_return;
}

class SongEditSaveTest : public test::EditorTest {
 protected:
  // A closed editor may be hidden or already destroyed. The null test has to come first, as
  // isVisible() can't be asked of a destroyed one.
  bool closed() const { return !editor || !editor->isVisible(); }
  // Covers both outcomes: a successful save closes the editor, a refused or failed one leaves it
  // open with saving() false. closed() is tested first because the editor may be gone by then. A
  // save that stops to ask a question needs save() followed by press() instead.
  void saveAndWait() {
    editor->save();
    pumpUntil([&] { return closed() || !editor->saving(); }, 5s);
    drainEvents();
  }
};

TEST_F(SongEditSaveTest, BlankTitle_ShowsTheErrorFocusesTheTitleAndWritesNothing) {
  openEditor();
  editor->setChartBody(u"[G]la"_qs);
  // Focus is put elsewhere first, so that finding it in the title afterwards is the refused save's
  // doing.
  editor->chartField()->setFocus();
  saveAndWait();
  EXPECT_EQ(editor->titleError(), u"Title is required"_qs);
  EXPECT_TRUE(editor->titleErrorLabel()->isVisible());
  pumpUntil([&] { return editor->titleField()->hasFocus(); }, 5s);
  EXPECT_EQ(liveSongs(), 0);
  // Typing a title takes the error away at once, without another save.
  editor->setTitle(u"T"_qs);
  EXPECT_FALSE(editor->titleError());
}

TEST_F(SongEditSaveTest, TwoQuickSavesWriteOnce_AndTheCallerLearnsTheId) {
  QStringList created;
  openEditor(std::nullopt,
             [&](SongEditScreenArgs& args) { args.onCreated = [&](const QString& id) { created << id; }; });
  editor->setTitle(u"Once"_qs);
  editor->save();
  // The test does not run the event loop between the two calls. Together they must give one row
  // and one onCreated call.
  editor->save();
  pumpUntil([&] { return closed(); }, 5s);
  EXPECT_EQ(liveSongs(), 1);
  // Stops the test on an empty list, since first() below needs an element.
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(stored(created.first()).title, u"Once"_qs);
}

TEST_F(SongEditSaveTest, AClearedYoutubeLinkIsWrittenAsNone) {
  Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  // The link is stored before the editor opens, so that there is something to clear. The editor
  // gets the song returned by update(), not the older copy.
  song = runTask(repositories->songs().update(song.copyWith({.youtubeUrl = u"https://youtu.be/dQw4w9WgXcQ"_qs})));
  openEditor(song);
  editor->setYoutubeUrl(std::nullopt);
  saveAndWait();
  EXPECT_TRUE(closed());
  EXPECT_FALSE(stored(song.id).youtubeUrl);
}

TEST_F(SongEditSaveTest, ATypedChartNeverAsksAboutATitleCollision) {
  givenSong(u"Blue Moon"_qs);
  openEditor();
  // Differs from the stored title only in case. The same difference raises the question for an
  // imported chart in the next test; here setImportedFromFile() is not called, so the save goes
  // straight through.
  editor->setTitle(u"blue moon"_qs);
  saveAndWait();
  EXPECT_TRUE(closed());
  EXPECT_EQ(liveSongs(), 2);
}

// The three answers run in sequence and build on each other: Cancel leaves the editor open for the
// second save, and Undo restores the old song before Keep both is tried.
TEST_F(SongEditSaveTest, ImportedChart_CollisionQuestionKeepBothReplaceAndCancel) {
  const Song existing = givenSong(u"Blue Moon"_qs, u"[G]old"_qs);
  runTask(repositories->pdfChartStore().attach("%PDF-1.4 old", u"old.pdf"_qs, existing.id));
  // The old song has a text body, an attached PDF and the flag that its chart is a PDF. Replace
  // has to deal with all three and Undo has to bring all three back.
  runTask(repositories->songs().setChartIsPdf(existing.id, u"local-user"_qs, true));

  // Cancel writes nothing and keeps the editor open.
  openEditor();
  editor->setImportedFromFile(true);
  // Case and outer spaces don't count when titles are compared. The question quotes the stored
  // title, "Blue Moon", not the typed one.
  editor->setTitle(u" blue moon "_qs);
  editor->setChartBody(u"[A]new"_qs);
  editor->save();
  EXPECT_EQ(dialogTexts(), (QStringList{u"Already in your library"_qs,
                                        u"\"Blue Moon\" is already in this band. Replace it - its setlists and notes "
                                        u"stay - or keep both?"_qs}));
  snapshot(u"collision_dialog"_qs);
  press(u"Cancel"_qs);
  pumpUntil([&] { return !editor->saving(); }, 5s);
  EXPECT_FALSE(closed());
  EXPECT_EQ(liveSongs(), 1);

  // Replace updates in place, detaches the PDF, closes and offers Undo.
  editor->save();
  press(u"Replace existing"_qs);
  pumpUntil([&] { return closed(); }, 5s);
  EXPECT_EQ(liveSongs(), 1);
  EXPECT_EQ(stored(existing.id).chordproBody, u"[A]new"_qs);
  EXPECT_FALSE(stored(existing.id).chartIsPdf);
  EXPECT_FALSE(runTask(repositories->pdfCharts().getForSong(existing.id)));
  // The message is shown by the window's own bar, so it can still be read and clicked after the
  // editor has closed.
  pumpUntil([&] { return message() == u"Replaced \"Blue Moon\""_qs; }, 5s);
  ASSERT_TRUE(root.bars->actionButton());
  QTest::mouseClick(root.bars->actionButton(), Qt::LeftButton);
  // Body, PDF and flag are awaited one by one, so the test doesn't depend on the order in which
  // Undo restores them.
  pumpUntil([&] { return stored(existing.id).chordproBody == u"[G]old"_qs; }, 5s);
  pumpUntil([&] { return runTask(repositories->pdfCharts().getForSong(existing.id)).has_value(); }, 5s);
  pumpUntil([&] { return stored(existing.id).chartIsPdf; }, 5s);

  // Keep both gives a second song.
  openEditor();
  editor->setImportedFromFile(true);
  editor->setTitle(u"Blue Moon"_qs);
  editor->save();
  press(u"Keep both"_qs);
  pumpUntil([&] { return closed(); }, 5s);
  EXPECT_EQ(liveSongs(), 2);
}

TEST_F(SongEditSaveTest, HarvestMovesALinkIntoAnEmptyFieldAndDropsTheDirective) {
  const QString track = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;
  const Song song = givenSong(u"Blue"_qs, u"[G]la"_qs);
  openEditor(song);
  // The directive's line break must go with it; otherwise the stored body would begin with an
  // empty line.
  editor->setChartBody(u"{x_spotify: "_qs + track + u"}\n[G]la"_qs);
  saveAndWait();
  EXPECT_EQ(stored(song.id).spotifyUrl, track);
  EXPECT_EQ(stored(song.id).chordproBody, u"[G]la"_qs);
}

TEST_F(SongEditSaveTest, HarvestConflictKeepsTheFieldAndSaysSo) {
  const QString mine = u"https://open.spotify.com/track/7ouMYWpwJ422jRcDASZB7P"_qs;
  openEditor();
  editor->setTitle(u"T"_qs);
  editor->setSpotifyUrl(mine);
  // Names a different track from the one in the field, so the two links really compete.
  editor->setChartBody(u"{x_spotify: https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC}\n[G]la"_qs);
  editor->save();
  pumpUntil([&] { return message() == u"Removed {x_spotify} - this song already has a Spotify link."_qs; }, 5s);
}

TEST_F(SongEditSaveTest, ChartLimit_ShowsUnderTheChartAndGoesAsTheUserDeletes) {
  const Song song = givenSong(u"Long"_qs, u"[G]la"_qs);
  openEditor(song);
  // One character over the limit: 10,001 - 10,000 gives the "Remove 1" in the message.
  editor->setChartBody(QString(10001, u'a'));
  saveAndWait();
  EXPECT_FALSE(closed());
  EXPECT_EQ(editor->chartLimitError(), u"Chart is 10,001 of 10,000 characters. Remove 1."_qs);
  EXPECT_TRUE(editor->chartErrorLabel()->isVisible());
  snapshot(u"chart_limit_error"_qs);
  // Edits the document through a cursor, as a user's key press would, instead of calling
  // setChartBody(). The 10,000 characters that remain are allowed, so the error goes without a new
  // save.
  QTextCursor cursor = editor->chartField()->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.deletePreviousChar();
  editor->chartField()->setTextCursor(cursor);
  drainEvents();
  EXPECT_FALSE(editor->chartLimitError());
  EXPECT_EQ(stored(song.id).chordproBody, u"[G]la"_qs);
}

// Each write step fails once; the message names it and Save works again.
TEST_F(SongEditSaveTest, FailureTable) {
  // `fail` swaps one step of the editor's writes and leaves the others as they are. `written` says
  // whether the song row already exists when that step fails: false for the create step, true for
  // those that follow it.
  struct Case {
    const char* name;
    std::function<void(SongEditWrites&)> fail;
    QString message;
    bool written;
  };
  const Case cases[] = {
      {"write",
       [](SongEditWrites& w) {
         // Returns a song, so failWith() doesn't fit here; the co_return after the throw serves
         // the same purpose as there.
         w.create = [](const Repositories&, NewSong) -> QCoro::Task<Song> {
           throw StateError(u"disk full"_qs);
           co_return Song{};
         };
       },
       u"Couldn't save this song: disk full"_qs, false},
      {"tag colours",
       [](SongEditWrites& w) {
         w.syncTagColors = [](const Repositories&, QString, bool, TagColorMap, QStringList, QString) {
           return failWith(u"locked"_qs);
         };
       },
       u"Song saved, but tag colours couldn't be saved: locked. Try Save again."_qs, true},
      {"pdf",
       [](SongEditWrites& w) {
         w.attachPdf = [](const Repositories&, QByteArray, QString, QString, QString) {
           return failWith(u"no room"_qs);
         };
       },
       u"Saved, but the PDF couldn't be attached - try attaching it again."_qs, true},
      {"artwork",
       [](SongEditWrites& w) {
         w.attachArt = [](const Repositories&, QByteArray, QString, QString) { return failWith(u"x"_qs); };
       },
       u"Saved, but the artwork couldn't be attached - try again."_qs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, because songs written by earlier cases stay in the database.
    const qint64 before = liveSongs();
    openEditor(std::nullopt, [&](SongEditScreenArgs& args) { c.fail(args.writes); });
    editor->setTitle(QString::fromUtf8(c.name));
    // Tags, a PDF and artwork are set in each case, so that each step has work to do and the
    // replaced one is reached.
    editor->setTags(u"a"_qs);
    editor->stagePdf(u"chart.pdf"_qs, "%PDF-1.4");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    runTask(editor->stageArt(u"art.png"_qs, png));
    editor->save();
    pumpUntil([&] { return message() == c.message; }, 5s);
    pumpUntil([&] { return !editor->saving(); }, 5s);
    EXPECT_FALSE(closed());
    EXPECT_EQ(liveSongs(), before + (c.written ? 1 : 0));
    // The remembered song is what lets a later save update the row instead of creating a second
    // one.
    EXPECT_EQ(editor->savedSong().has_value(), c.written);
    // Deleting the editor directly avoids the question about unsaved changes that leaving it would
    // ask.
    delete editor.data();
    drainEvents();
  }
}

TEST_F(SongEditSaveTest, AfterAFailedPdfStepTheNextSaveUpdatesTheWrittenSong) {
  // Shared between the test and the replaced step, which outlives the callback that installs it.
  // Setting it to false between the saves lets the second attach reach the real function.
  auto fail = std::make_shared<bool>(true);
  openEditor(std::nullopt, [&](SongEditScreenArgs& args) {
    SongEditWrites real = SongEditWrites::real();
    args.writes.attachPdf = [fail, real](const Repositories& r, QByteArray b, QString n, QString id,
                                         QString by) -> QCoro::Task<> {
      if (*fail) throw StateError(u"no room"_qs);
      co_await real.attachPdf(r, b, n, id, by);
    };
  });
  editor->setTitle(u"Paper"_qs);
  editor->stagePdf(u"Paper.pdf"_qs, "%PDF-1.4");
  editor->save();
  pumpUntil([&] { return editor->savedSong().has_value() && !editor->saving(); }, 5s);
  EXPECT_FALSE(closed());
  *fail = false;
  editor->save();
  pumpUntil([&] { return closed(); }, 5s);
  // Still one row: the second save updated the song written by the first.
  EXPECT_EQ(liveSongs(), 1);
}

}  // namespace
}  // namespace qv
