#include "editor_test_support.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "menu/global_menu_controller.h"
#include "screens/editor/key_dialog.h"
#include "screens/editor/tempo_dialog.h"
#include "screens/editor/tempo_field.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/metadata_pill.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/tags/tags_dialog.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include "screens/editor/chart_text_field.h"

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::runTask;
using namespace std::chrono_literals;

class EditorDialogsTest : public test::EditorTest {
 protected:
  // A key as the platform sends a held key's repeats: to the focus widget.
  void repeat(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Without a focus widget the window itself gets the key.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root.window.get();
    // The last argument marks the press as an automatic repeat, which is what the dialogs tell
    // apart from a fresh press.
    QKeyEvent press(QEvent::KeyPress, k, modifiers, QString(), true);
    QApplication::sendEvent(target, &press);
    drainEvents();
  }
  // Null while no dialog is open, so tests assert the result before they use it.
  TempoField* tempoField() { return dialog() ? dialog()->findChild<TempoField*>() : nullptr; }
  StepperControl* stepper(const QString& name) {
    return dialog() ? dialog()->findChild<StepperControl*>(name) : nullptr;
  }
  // A small picture that really decodes, for the tests that need staging to succeed.
  static QByteArray png() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
  }
};

TEST_F(EditorDialogsTest, TempoDialog_StepsTypesAndTapsFromTheKeyboard) {
  const Song song = givenSong(u"T"_qs, u"{tempo: 298}\n[G]la"_qs);
  openEditor(song);
  // The task ends only when the dialog closes, so waiting for it here would block the keys below.
  runDetached(editor, u"tempo"_qs, editor->openTempoDialog());
  ASSERT_TRUE(tempoField());
  EXPECT_EQ(tempoField()->text(), u"298"_qs);
  snapshot(u"tempo_dialog_editor"_qs);
  // The larger step from 298 would pass the upper limit and stops at 300.
  key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(tempoField()->text(), u"300"_qs);
  // One press and two repeats each count: 300, 299, 298, 297.
  key(Qt::Key_Down);
  repeat(Qt::Key_Down);
  repeat(Qt::Key_Down);
  EXPECT_EQ(tempoField()->text(), u"297"_qs);
  // Holding T taps once: its repeats are swallowed. The tap lights the
  // button, which is back to its colour 150 ms later.
  auto* tapButton = dialog()->findChild<QPushButton*>(u"tempo-tap"_qs);
  ASSERT_TRUE(tapButton);
  const QString resting = tapButton->styleSheet();
  key(Qt::Key_T);
  EXPECT_NE(tapButton->styleSheet(), resting);
  root.timers.advance(150ms);
  EXPECT_EQ(tapButton->styleSheet(), resting);
  // If the repeats counted as taps, they would form a series and change the tempo; it must stay at
  // 297.
  repeat(Qt::Key_T);
  repeat(Qt::Key_T);
  EXPECT_EQ(tempoField()->text(), u"297"_qs);
  // A digit replaces the selection, and the next one follows it.
  tempoField()->selectAll();
  key(Qt::Key_8);
  key(Qt::Key_5);
  EXPECT_EQ(tempoField()->text(), u"85"_qs);
  // Minus changes the time signature, not the number. The chart has none, so it starts at 4/4 and
  // wraps back to 12/8.
  key(Qt::Key_Minus);
  key(Qt::Key_Return);
  pumpUntil([&] { return editor->chartText().contains(u"{tempo:85}"_qs); }, 5s);
  EXPECT_TRUE(editor->chartText().contains(u"{time:12/8}"_qs)) << editor->chartText().toStdString();
  EXPECT_EQ(editor->pill(u"tempo"_qs)->options().text, u"85 bpm"_qs);
}

TEST_F(EditorDialogsTest, TempoDialog_WithoutAStartTheConfirmWaitsForAValue) {
  openEditor();
  runDetached(editor, u"tempo"_qs, editor->openTempoDialog());
  ASSERT_TRUE(tempoField());
  // Looks the button up anew on each call, so its state is read after the key presses.
  auto confirm = [&] { return dialog()->findChild<QAbstractButton*>(u"dialog-confirm"_qs); };
  ASSERT_TRUE(confirm());
  EXPECT_FALSE(confirm()->isEnabled());
  key(Qt::Key_Up);
  EXPECT_EQ(tempoField()->text(), u"120"_qs);
  EXPECT_TRUE(confirm()->isEnabled());
  key(Qt::Key_Escape);
}

TEST_F(EditorDialogsTest, TempoDialog_SongAndSetlistModes) {
  openEditor();
  for (auto [mode, name] : {std::pair{TempoSaveDestination::song, u"tempo_dialog_song"_qs},
                            std::pair{TempoSaveDestination::setlist, u"tempo_dialog_setlist"_qs}}) {
    TempoDialogOptions options;
    options.destination = mode;
    options.songBpm = 100;
    options.timers = &root.timers;
    // Holds the running dialog. Its value is read after a key has closed it.
    test::Answer<std::optional<TempoDialogResult>> answer(showTempoDialog(editor, 110, u"4/4"_qs, options));
    ASSERT_TRUE(tempoField());
    snapshot(name);
    if (mode == TempoSaveDestination::setlist) {
      // An emptied field for a setlist means following the song, so Return gives the song's 100
      // and not the start of 110.
      tempoField()->clear();
      drainEvents();
      key(Qt::Key_Return);
      ASSERT_TRUE(answer.value().has_value());
      EXPECT_EQ(*answer.value(), (TempoDialogResult{100, u"4/4"_qs, true}));
    } else {
      key(Qt::Key_Escape);
      // Escape gives no value at all, which keeps cancelling apart from saving an unchanged tempo.
      EXPECT_FALSE(answer.value().has_value());
    }
  }
}

// A song without a key starts at C, and one step down is B. The dialog, the chart and the pill
// show it as H, while the editor's storage key stays B.
TEST_F(EditorDialogsTest, KeyDialog_UnderGermanNotationShowsAndWritesTheGermanSpelling) {
  givenGermanNotation();
  openEditor();
  runDetached(editor, u"key"_qs, editor->openKeyDialog());
  ASSERT_TRUE(stepper(u"key-stepper"_qs));
  key(Qt::Key_Minus);
  EXPECT_TRUE(dialogTexts().contains(u"H"_qs)) << dialogTexts().join(u'|').toStdString();
  key(Qt::Key_Return);
  pumpUntil([&] { return editor->chartText().contains(u"{key:H}"_qs); }, 5s);
  EXPECT_EQ(editor->storageKey(), u"B"_qs);
  EXPECT_EQ(editor->pill(u"key"_qs)->options().text, u"Key H"_qs);
}

// Two steps up from C give D. The answer is D and not Dm, which shows that M had no effect.
TEST_F(EditorDialogsTest, KeyDialog_Transposing) {
  openEditor();
  test::Answer<std::optional<QString>> answer(
      showKeyDialog(editor, u"C"_qs, {.chartView = true, .transposeFromKey = u"C"_qs}));
  ASSERT_TRUE(stepper(u"key-stepper"_qs));
  for (int i = 0; i < 2; ++i) key(Qt::Key_Plus);
  key(Qt::Key_M);  // no Major/Minor with a source key
  EXPECT_TRUE(dialogTexts().contains(u"Chords move up 2, from C"_qs));
  snapshot(u"key_dialog_transposing"_qs);
  key(Qt::Key_Return);
  EXPECT_EQ(answer.value(), u"D"_qs);
}

// At no capo there is nothing to take away, and at 11 nothing to add, so the button for that step
// is hidden. The clicks change the chart at once, without a confirm, and going back to 0 removes
// the directive.
TEST_F(EditorDialogsTest, CapoDialog_OffersOnlyTheStepsThatExist) {
  openEditor();
  runDetached(editor, u"capo"_qs, editor->openCapoDialog());
  StepperControl* capo = stepper(u"capo-stepper"_qs);
  ASSERT_TRUE(capo);
  EXPECT_FALSE(capo->decrementButton()->isVisible());
  EXPECT_TRUE(capo->incrementButton()->isVisible());
  QTest::mouseClick(capo->incrementButton(), Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(editor->songCapo(), 1);
  EXPECT_TRUE(editor->chartText().contains(u"{capo: 1}"_qs));
  snapshot(u"capo_dialog"_qs);
  QTest::mouseClick(capo->decrementButton(), Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(editor->chartText().contains(u"capo"_qs));
  // The first dialog has to close before the second opens; its stepper belongs to it and is looked
  // up again below.
  key(Qt::Key_Escape);
  editor->setChartBody(u"{capo: 11}\n[G]la"_qs);
  runDetached(editor, u"capo"_qs, editor->openCapoDialog());
  capo = stepper(u"capo-stepper"_qs);
  ASSERT_TRUE(capo);
  EXPECT_TRUE(capo->decrementButton()->isVisible());
  EXPECT_FALSE(capo->incrementButton()->isVisible());
}

TEST_F(EditorDialogsTest, FindOnYoutube_NeedsATitleOrArtistAndOpensTheDialogAndTheSearch) {
  int linkDialogs = 0;
  openEditor(std::nullopt, [&](SongEditScreenArgs& args) {
    // Stands for the link dialog: it counts its calls and answers as if cancelled. The search is
    // opened all the same.
    args.seams.editLink = [&](QWidget*, SongLinkEditRequest) -> QCoro::Task<std::optional<QString>> {
      ++linkDialogs;
      co_return std::nullopt;
    };
  });
  key(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(message(), u"Enter a title or artist first"_qs);
  EXPECT_EQ(linkDialogs, 0);
  EXPECT_TRUE(root.launcher.opened.isEmpty());
  // The message is gone after 4 s of the test's clock, so the check below cannot mistake it for a
  // new one.
  root.timers.advance(4001ms);
  EXPECT_TRUE(message().isEmpty());
  // Slash, ampersand, hash and question mark have a meaning in an address. They must be encoded
  // for the whole text, artist before title, to arrive as one query value.
  editor->setArtist(u"AC/DC & Friends"_qs);
  editor->setTitle(u"#1?"_qs);
  key(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
  pumpUntil([&] { return !root.launcher.opened.isEmpty(); }, 5s);
  EXPECT_EQ(linkDialogs, 1);
  EXPECT_EQ(QUrlQuery(root.launcher.opened.first()).queryItemValue(u"search_query"_qs, QUrl::FullyDecoded),
            u"AC/DC & Friends #1?"_qs);
}

TEST_F(EditorDialogsTest, CtrlSEditsTheSpotifyLinkAndCtrlEnterSaves) {
  QList<SongLinkKind> asked;
  openEditor(std::nullopt, [&](SongEditScreenArgs& args) {
    args.seams.editLink = [&](QWidget*, SongLinkEditRequest request) -> QCoro::Task<std::optional<QString>> {
      asked << request.kind;
      co_return u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;
    };
  });
  editor->setTitle(u"Keys"_qs);
  key(Qt::Key_S, Qt::ControlModifier);
  pumpUntil([&] { return editor->spotifyUrl().has_value(); }, 5s);
  EXPECT_EQ(asked, (QList<SongLinkKind>{SongLinkKind::spotify}));
  // Ctrl+S belongs to the link here, so no song may have been stored yet.
  EXPECT_EQ(liveSongs(), 0);
  key(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return liveSongs() == 1; }, 5s);
}

TEST_F(EditorDialogsTest, F8PreviewsWhileHeldUnlessTheMenuIsOpen) {
  openEditor();
  editor->setTitle(u"Shown"_qs);
  editor->setChartBody(u"{soc}\n[G]Hold [C]on\n{eoc}"_qs);
  key(Qt::Key_F8);
  EXPECT_TRUE(editor->previewing());
  EXPECT_TRUE(editor->preview()->isVisible());
  snapshot(u"preview"_qs);
  // Releasing the key ends the preview, and the chart field then gets the focus back.
  root.keyUp(Qt::Key_F8);
  EXPECT_FALSE(editor->previewing());
  pumpUntil([&] { return editor->chartField()->hasFocus(); }, 5s);
  root.menu().open();
  drainEvents();
  // With the menu open the key must not start the preview.
  key(Qt::Key_F8);
  EXPECT_FALSE(editor->previewing());
  root.menu().close();
}

TEST_F(EditorDialogsTest, ANewSongHasNoAttachAudioItemAndCtrlTDoesNothing) {
  openEditor();
  root.menu().open();
  drainEvents();
  QStringList labels;
  for (const GlobalMenuItem& item : root.menu().buildItems()) labels << item.label;
  // The menu closes before Ctrl+T is sent, so the missing file dialog is not due to an open menu.
  root.menu().close();
  EXPECT_TRUE(labels.contains(u"Save"_qs));
  EXPECT_TRUE(labels.contains(u"Discard and close"_qs));
  EXPECT_FALSE(labels.contains(u"Attach audio file..."_qs));
  key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(files.opened(), 0);
}

// Both stagings are started before either is waited for. The second one began later, so its
// picture has to remain whichever finishes first.
TEST_F(EditorDialogsTest, ArtworkStaging_TheNewestWinsAndAnUndecodableImageChangesNothing) {
  openEditor();
  // The screen and the bytes are parameters, not captures: a coroutine keeps its parameters,
  // whereas captures would go with the temporary lambda while it is suspended.
  test::Answer<bool> first([](SongEditScreen* e, QByteArray bytes) -> QCoro::Task<bool> {
    co_await e->stageArt(u"first.png"_qs, bytes);
    co_return true;
  }(editor, png()));
  test::Answer<bool> second([](SongEditScreen* e, QByteArray bytes) -> QCoro::Task<bool> {
    co_await e->stageArt(u"second.png"_qs, bytes);
    co_return true;
  }(editor, png()));
  first.value();
  second.value();
  ASSERT_TRUE(editor->stagedArt().has_value());
  EXPECT_EQ(editor->stagedArt()->name, u"second.png"_qs);
  EXPECT_TRUE(message().isEmpty());
  // The bytes are no picture, so staging reports the name and leaves second.png in place.
  runTask(editor->stageArt(u"broken.png"_qs, "not an image"));
  EXPECT_EQ(message(), u"Couldn't read \"broken.png\" as an image - artwork unchanged."_qs);
  EXPECT_EQ(editor->stagedArt()->name, u"second.png"_qs);
}

TEST_F(EditorDialogsTest, APdfNamesABlankTitleButNeverATypedOne) {
  openEditor();
  // Only the last extension is cut off, so the title keeps ".final".
  editor->stagePdf(u"My Song.final.pdf"_qs, "%PDF-1.4");
  EXPECT_EQ(editor->title(), u"My Song.final"_qs);
  editor->setTitle(u"Typed"_qs);
  // The new file replaces the old one on the pill even though the typed title stays.
  editor->stagePdf(u"Other.pdf"_qs, "%PDF-1.4");
  EXPECT_EQ(editor->title(), u"Typed"_qs);
  EXPECT_EQ(editor->pill(u"pdf-chart"_qs)->options().text, u"Other.pdf"_qs);
}

TEST_F(EditorDialogsTest, AFailingTagColourWriteSaysSoAndKeepsTheTags) {
  const Song song = givenSong(u"T"_qs, u"[G]la"_qs, {u"old"_qs});
  openEditor(song, [](SongEditScreenArgs& args) {
    args.seams.editTags = [](QWidget*, QString, QStringList,
                             TagColorMap) -> QCoro::Task<std::optional<TagsDialogResult>> {
      TagsDialogResult result;
      result.added.set(u"new"_qs, u"new"_qs);
      result.colors.insert(u"new"_qs, 3);
      co_return result;
    };
    args.writes.writeTagColors = [](const Repositories&, QString, TagsDialogResult) -> QCoro::Task<QList<TagChange>> {
      throw StateError(u"read-only"_qs);
      // Never reached, but it makes the lambda a coroutine, so the error comes out where the task
      // is awaited and not at the call.
      co_return QList<TagChange>{};
    };
  });
  runTask(editor->editTags());
  EXPECT_EQ(message(), u"Couldn't save the tag colour: read-only"_qs);
  // The new tag is kept although its colour could not be written.
  EXPECT_EQ(editor->tags(), u"old, new"_qs);
}

// Goes through the real tags dialog. Text still in its field counts as a tag when it is saved, and
// the focus moves to the tags pill afterwards. The song itself is written only by the editor's own
// save.
TEST_F(EditorDialogsTest, CtrlGOpensTheBandsTagsDialogAndSaveKeepsItsTags) {
  const Song song = givenSong(u"T"_qs, u"[G]la"_qs, {u"old"_qs});
  openEditor(song);
  editor->chartField()->setFocus();
  key(Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(dialog());
  auto* body = dialog()->findChild<TagsDialogBody*>();
  ASSERT_TRUE(body);
  body->field()->setText(u"jazz"_qs);
  body->save();
  pumpUntil([&] { return editor->tags() == u"old, jazz"_qs; }, 5s);
  pumpUntil([&] { return editor->pill(u"tags"_qs)->hasFocus(); }, 5s);
  editor->save();
  pumpUntil([&] { return stored(song.id).tags == QStringList({u"old"_qs, u"jazz"_qs}); }, 5s);
}

TEST_F(EditorDialogsTest, CtrlEnterInTheChartSavesWithoutANewLine) {
  openEditor();
  editor->setTitle(u"From the chart"_qs);
  editor->setChartBody(u"[G]la"_qs);
  editor->chartField()->setFocus();
  drainEvents();
  key(Qt::Key_Return, Qt::ControlModifier);
  pumpUntil([&] { return liveSongs() == 1; }, 5s);
  // Compares the whole stored body, so a line break added by Return would give a count of 0.
  EXPECT_EQ(scalar(u"SELECT count(*) FROM songs WHERE chordpro_body = ?"_qs, {u"[G]la"_qs}), 1);
}

TEST_F(EditorDialogsTest, ABrowserThatCannotOpenSaysSo) {
  openEditor();
  editor->setTitle(u"Song"_qs);
  // The launcher reports that it could not open the address, which has to reach the user as a
  // message.
  root.launcher.answer = test::FakeUrlLauncher::Answer::refuse;
  runTask(editor->findOnYoutube());
  EXPECT_EQ(message(), u"Couldn't open your browser."_qs);
}

// A screen closed while its file dialog is open changes nothing when the
// dialog answers.
TEST_F(EditorDialogsTest, AScreenClosedDuringAWaitChangesNothing) {
  openEditor();
  test::TempDir folder;
  files.pickPath = folder.write(u"chart.pdf"_qs, "%PDF-1.4");
  // Keeps the file dialog unanswered until release(), so the screen can go away in between.
  files.holdOpen = true;
  runDetached(editor, u"pick"_qs, editor->pickPdfChart());
  pumpUntil([&] { return files.isOpen(); }, 5s);
  // The route is taken out first, so the navigator no longer holds the screen when it is deleted.
  root.navigator->removeRoute(editor);
  delete editor.data();
  drainEvents();
  // The waiting task gets its file only now, with the screen gone. It must not touch the screen,
  // show a message or change the routes.
  files.release();
  drainEvents();
  EXPECT_TRUE(message().isEmpty());
  EXPECT_EQ(root.navigator->depth(), 1);
}

}  // namespace
}  // namespace qv
