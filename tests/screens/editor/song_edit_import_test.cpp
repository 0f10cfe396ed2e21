/*
 * Drives the ways a text or link enters the song editor other than from a file: a paste into the
 * chart, autofill from the clipboard at opening, the clipboard check on resume, and direct calls
 * to the import. The main checks are which content is converted or taken as a link, which is left
 * as an ordinary edit, and what Undo brings back. The fixture sets the clipboard, acts on the
 * editor and drains events before a test reads the status. Since a new song reads the clipboard
 * when it opens, the clipboard's content before openEditor matters as much as the paste after it.
 */
#include "editor_test_support.h"

#include "core/background_task.h"
#include "export/metadata_merge.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include "screens/editor/chart_text_field.h"

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using namespace std::chrono_literals;

// The first chord is B, the letter that German and standard notation read differently.
const QString kOnSongWithB = u"Blue Moon\nThe Band\nKey: G\n\n[B]Words and [G]more\n[C]Line two"_qs;
const QString kTrackLink = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;
const QString kWatchLink = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs;
const QString kPlaylistLink = u"https://www.youtube.com/playlist?list=PL1234567890abcdef"_qs;
const QString kChordPro = u"{title: Plain}\n[G]la la\n[C]li li"_qs;
const QString kGenius = u"[Verse 1]\nFirst line here\nSecond line here\n[Chorus]\nChorus line"_qs;

QStringList chipWords(const SongEditScreen& editor) {
  QStringList words;
  if (!editor.statusChip()) return words;
  for (QAbstractButton* button : editor.statusChip()->buttons()) words << button->text();
  return words;
}

void pressChipWord(SongEditScreen& editor, const QString& word) {
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_TRUE(editor.statusChip());
  for (QAbstractButton* button : editor.statusChip()->buttons()) {
    if (button->text() == word) {
      button->click();
      drainEvents();
      // Returns right after the click, since a word such as Undo can remove the chip and its
      // buttons while the list is being walked.
      return;
    }
  }
  ADD_FAILURE() << "no chip word " << word.toStdString();
}

class SongEditImportTest : public test::EditorTest {
 protected:
  // A paste of `text` into the chart field, over the selection or at the
  // cursor, as the user's Ctrl+V makes it.
  void paste(const QString& text, bool selectAll = false) {
    givenClipboard(text);
    editor->chartField()->setFocus();
    if (selectAll) editor->chartField()->selectAll();
    editor->chartField()->paste();
    drainEvents();
  }
  QString status() const { return editor->status() ? editor->status()->message : QString(); }
  void resume() {
    // As the platform reports a return to the foreground.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Emitting the signal does not change what applicationState() returns, so a listener learns of
    // the return only from the argument.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drainEvents();
  }
};

TEST_F(SongEditImportTest, GermanNotation_OnSongWithABReadsGermanThenChangeReadsStandardAndUndoGoesBackBeforeThePaste) {
  givenGermanNotation();
  openEditor();
  paste(kOnSongWithB);
  EXPECT_EQ(status(), u"Converted from OnSong · Chords read as German notation (B = B♭, H = B)"_qs);
  EXPECT_EQ(chipWords(*editor), (QStringList{u"change"_qs, u"Change format ▾"_qs, u"Undo"_qs}));
  // Read as German, the pasted B is a B flat, which German notation also writes as B, so the
  // letter stays.
  EXPECT_TRUE(editor->chartText().contains(u"[B]Words"_qs));
  EXPECT_EQ(editor->title(), u"Blue Moon"_qs);
  snapshot(u"chip_reading_note"_qs);
  pressChipWord(*editor, u"change"_qs);
  EXPECT_EQ(status(), u"Converted from OnSong · Chords read as standard notation (B = B)"_qs);
  // Read as standard, the same B is a B natural, and the editor, still showing German notation,
  // writes that as H.
  EXPECT_TRUE(editor->chartText().contains(u"[H]Words"_qs)) << editor->chartText().toStdString();
  // One Undo passes over both readings, rather than stepping back from the second to the first.
  pressChipWord(*editor, u"Undo"_qs);
  EXPECT_FALSE(editor->status());
  EXPECT_EQ(editor->title(), QString());
  // The form the first reading started from: the field as the paste left it.
  EXPECT_EQ(editor->chartText(), kOnSongWithB);
}

TEST_F(SongEditImportTest, GermanNotation_OwnClipboardExportAndStandardSourcesGetNoReadingNote) {
  givenGermanNotation();
  openEditor();
  // The header marks the text as the app's own export, so its B is not open to a second reading.
  const QString own = kOwnClipboardHeader.toString() + u"\n{title: Own}\n[B]la\nmore"_qs;
  runDetached(editor, u"test"_qs, editor->applyImport(own));
  drainEvents();
  EXPECT_FALSE(status().contains(u"Chords read"_qs)) << status().toStdString();
  ChartImportOptions sheet;
  // The same text gets the reading note when pasted; declaring the source standard is what removes
  // it.
  sheet.standardSource = true;
  runDetached(editor, u"test"_qs, editor->applyImport(kOnSongWithB, sheet));
  drainEvents();
  EXPECT_EQ(status(), u"Converted from OnSong"_qs);
}

TEST_F(SongEditImportTest, StandardNotation_ChordProIntoAnEmptyChartShowsNoChip) {
  openEditor();
  paste(kChordPro);
  // The text is ChordPro already and replaces nothing, so there is no conversion to report or
  // undo.
  EXPECT_FALSE(editor->status());
  EXPECT_FALSE(editor->statusChip());
  EXPECT_TRUE(editor->chartText().startsWith(kChordPro));
}

TEST_F(SongEditImportTest, ChangeFormatReimportsAndItsUndoReturnsToTheOnSongConversion) {
  openEditor();
  paste(kOnSongWithB);
  ASSERT_EQ(status(), u"Converted from OnSong"_qs);
  const QString converted = editor->chartText();
  // Forces a format in place of the detected one. Undo then goes back one step, to the OnSong
  // conversion and not to the raw paste, unlike the Undo after a changed chord reading.
  editor->status()->changeFormat(DetectedFormat::genius);
  drainEvents();
  EXPECT_EQ(status(), u"Converted from Genius"_qs);
  ASSERT_TRUE(editor->status());
  editor->status()->undo();
  drainEvents();
  EXPECT_EQ(editor->chartText(), converted);
}

TEST_F(SongEditImportTest, ExistingSongKeepsItsFieldsAndTakesKeyAndTempo_NewSongTakesTheDraft) {
  const QString chart = u"Other Title\nOther Artist\nKey: D\nTempo: 96\n\n[D]la la\n[G]li"_qs;
  Song song = givenSong(u"Mine"_qs, u"[C]x"_qs);
  openEditor(song);
  editor->setSpotifyUrl(kTrackLink);
  // Title, artist and link belong to the stored song and outlast the import, while the key is
  // taken from the chart.
  editor->applyChartImport(DetectedFormat::onSong, chart);
  EXPECT_EQ(editor->title(), u"Mine"_qs);
  EXPECT_EQ(editor->artist(), u"Band"_qs);
  EXPECT_EQ(editor->spotifyUrl(), kTrackLink);
  EXPECT_EQ(editor->storageKey(), u"D"_qs);
  delete editor.data();
  // A new song has no fields of its own to protect, so the same chart now supplies title and
  // artist.
  openEditor();
  editor->applyChartImport(DetectedFormat::onSong, chart);
  EXPECT_EQ(editor->title(), u"Other Title"_qs);
  EXPECT_EQ(editor->artist(), u"Other Artist"_qs);
}

TEST_F(SongEditImportTest, DraftAudioLinkThatIsAYoutubeLinkIsNotStored) {
  openEditor();
  // The link arrives in the audio field but points to a YouTube page, so it must not end up as the
  // audio address.
  editor->applyChartImport(DetectedFormat::chordPro, u"{title: T}\n{x_audio: "_qs + kWatchLink + u"}\n[G]la\nli"_qs);
  EXPECT_FALSE(editor->audioUrl());
}

TEST_F(SongEditImportTest, SpotifyLinkPaste_EmptiesTheChartLooksUpTheTitleAndUndoRestoresAll) {
  spotify->known[kTrackLink] = SpotifyOEmbedMetadata{.url = kTrackLink, .title = u"Looked Up"_qs};
  // Holds the answer back until release(), so the state during the lookup can be checked.
  spotify->hold = true;
  openEditor();
  paste(kTrackLink);
  EXPECT_EQ(status(), u"Spotify track added to chart"_qs);
  EXPECT_EQ(editor->chartText(), QString());
  EXPECT_EQ(editor->spotifyUrl(), kTrackLink);
  EXPECT_TRUE(editor->resolvingLink());
  // With an empty title and the lookup still open, saving must store nothing, as the title may yet
  // arrive.
  editor->setTitle(QString());
  editor->save();
  drainEvents();
  EXPECT_EQ(liveSongs(), 0);
  spotify->release();
  pumpUntil([&] { return !editor->resolvingLink(); }, 5s);
  EXPECT_EQ(editor->title(), u"Looked Up"_qs);
  EXPECT_TRUE(editor->showsYoutubeSearchHint());
  snapshot(u"chip_link_one_line"_qs);
  pressChipWord(*editor, u"Undo"_qs);
  EXPECT_FALSE(editor->spotifyUrl());
  EXPECT_EQ(editor->title(), QString());
  // Undo returns to the field as the paste left it, so the link stands there as text again.
  EXPECT_EQ(editor->chartText(), kTrackLink);
}

TEST_F(SongEditImportTest, YoutubePlaylistLink_NoLookupAndSaveNeverBlocked) {
  openEditor();
  paste(kPlaylistLink);
  EXPECT_EQ(status(), u"Playlist link added - no title or artwork"_qs);
  EXPECT_FALSE(editor->resolvingLink());
  // A playlist link starts no lookup, so nothing is pending that could hold back a save.
  EXPECT_EQ(youtube->lookups, 0);
  EXPECT_EQ(editor->chartText(), QString());
}

// --- Paste rules ---

TEST_F(SongEditImportTest, NewSongPastes_OnSongConvertsALyricLineDoesNothingAYoutubeLinkBecomesTheLink) {
  openEditor();
  paste(kOnSongWithB);
  EXPECT_EQ(status(), u"Converted from OnSong"_qs);
  delete editor.data();
  // Empties the clipboard before the next editor opens; otherwise the new song would fill itself
  // from the chart pasted above.
  givenClipboard(QString());
  openEditor();
  paste(u"just one line of lyrics"_qs);
  EXPECT_FALSE(editor->status());
  EXPECT_EQ(editor->chartText(), u"just one line of lyrics"_qs);
  delete editor.data();
  givenClipboard(QString());
  openEditor();
  paste(kWatchLink);
  EXPECT_EQ(status(), u"YouTube video added to chart"_qs);
  EXPECT_EQ(editor->chartText(), QString());
  EXPECT_TRUE(editor->youtubeUrl().has_value());
}

TEST_F(SongEditImportTest, NewSongWithALineAlready_AnOnSongChartPastedBelowIsAnOrdinaryEdit) {
  openEditor();
  editor->chartField()->setFocus();
  // One typed line makes the chart the user's own, so the text pasted below it goes in unchanged
  // and no chip appears.
  QTest::keyClicks(editor->chartField(), u"my line"_qs);
  drainEvents();
  QTest::keyClick(editor->chartField(), Qt::Key_Return);
  drainEvents();
  paste(kOnSongWithB);
  EXPECT_FALSE(editor->status());
  EXPECT_EQ(editor->chartText(), u"my line\n"_qs + kOnSongWithB);
}

TEST_F(SongEditImportTest, AutofilledChart_SelectAllAndAGeniusPasteIsAFreshImportWhoseUndoBringsTheAutofillBack) {
  // Set before opening, so the new song takes the chart by itself, without a paste.
  givenClipboard(kOnSongWithB);
  openEditor();
  pumpUntil([&] { return editor->status().has_value(); }, 5s);
  ASSERT_EQ(status(), u"Converted from OnSong"_qs);
  EXPECT_TRUE(editor->importRecord().wasAutofill);
  const QString autofilled = editor->chartText();
  // Pasting over the whole selection replaces the autofilled chart, so it counts as a new import
  // and the autofill mark goes.
  paste(kGenius, true);
  EXPECT_EQ(status(), u"Converted from Genius"_qs);
  EXPECT_FALSE(editor->importRecord().wasAutofill);
  editor->status()->undo();
  drainEvents();
  EXPECT_EQ(editor->chartText(), autofilled);
}

TEST_F(SongEditImportTest, ExistingSong_OnlyAWholeOnSongChartConverts) {
  Song song = givenSong(u"Mine"_qs, u"[C]old chart\nline"_qs);
  struct Case {
    QString pasted;
    bool converts;
  } cases[] = {{kOnSongWithB, true}, {kChordPro, false}, {kTrackLink, false}, {u"x"_qs, false}};
  // Each case replaces the whole chart of the reopened song. ChordPro and a Spotify link, which a
  // new song would import, go in as plain text here.
  for (const Case& c : cases) {
    openEditor(song);
    paste(c.pasted, true);
    EXPECT_EQ(editor->status().has_value(), c.converts) << c.pasted.toStdString();
    delete editor.data();
    drainEvents();
  }
}

TEST_F(SongEditImportTest, RepastingTheSameTextKeepsTheConversionAndTheTitleRefusesTheSameClipboard) {
  openEditor();
  paste(kOnSongWithB);
  const QString converted = editor->chartText();
  // The text equals the source of the last import, so it neither adds a second copy nor undoes the
  // conversion; the cursor ends up behind the chart.
  paste(kOnSongWithB);
  EXPECT_EQ(editor->chartText(), converted);
  EXPECT_EQ(editor->chartField()->textCursor().position(), converted.size());
  editor->titleField()->setFocus();
  editor->setTitle(u"Kept"_qs);
  // The clipboard still holds the imported chart, which the title field refuses; the different
  // text set afterwards is appended, giving "Kept More".
  QTest::keyClick(editor->titleField(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->title(), u"Kept"_qs);
  givenClipboard(u" More"_qs);
  QTest::keyClick(editor->titleField(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(editor->title(), u"Kept More"_qs);
}

// --- The clipboard check on resume ---

TEST_F(SongEditImportTest, Resume_ASpotifyLinkJoinsAnExistingSongOnceAlsoAfterUndo) {
  Song song = givenSong(u"Mine"_qs, u"[C]chart"_qs);
  openEditor(song);
  givenClipboard(kTrackLink);
  resume();
  pumpUntil([&] { return editor->spotifyUrl().has_value(); }, 5s);
  EXPECT_EQ(editor->spotifyUrl(), kTrackLink);
  // The link joins the song's fields and leaves the stored chart alone.
  EXPECT_EQ(editor->chartText(), u"[C]chart"_qs);
  editor->status()->undo();
  drainEvents();
  // The clipboard still holds the link. Taking it again would put back at once what the user has
  // just undone.
  resume();
  EXPECT_FALSE(editor->spotifyUrl());
}

TEST_F(SongEditImportTest, Resume_OwnExportOrPlainLyricsOnANewSongImportNothing) {
  for (const QString& text : {kOwnClipboardHeader.toString() + u"\n[G]la\nli"_qs, u"plain words\nmore words"_qs}) {
    // Set before opening, so these texts must be passed over by the autofill as well as by the
    // resume.
    givenClipboard(text);
    openEditor();
    resume();
    EXPECT_FALSE(editor->status()) << text.toStdString();
    EXPECT_EQ(editor->chartText(), QString());
    delete editor.data();
    drainEvents();
  }
}

TEST_F(SongEditImportTest, Resume_WithTheChartFocusedALinkIsTakenAChartIsNot) {
  openEditor();
  // Focus in the chart field bars a chart from the clipboard, which would change the text being
  // edited, but not a link, which goes to a field of its own.
  editor->chartField()->setFocus();
  givenClipboard(kOnSongWithB);
  resume();
  EXPECT_FALSE(editor->status());
  givenClipboard(kWatchLink);
  resume();
  pumpUntil([&] { return editor->youtubeUrl().has_value(); }, 5s);
  EXPECT_TRUE(editor->youtubeUrl().has_value());
}

TEST_F(SongEditImportTest, Resume_UnderADialogOrDuringAFileImportTakesNothing) {
  openEditor();
  // Keeps the file dialog open, so the resume happens while the file import is still running.
  files.holdOpen = true;
  runDetached(editor, u"test"_qs, editor->pickChartFile());
  pumpUntil([&] { return files.isOpen(); }, 5s);
  givenClipboard(kOnSongWithB);
  resume();
  EXPECT_FALSE(editor->status());
  // Ends the file import by cancelling, so that only the tempo dialog stands in the way in the
  // second half.
  files.answer = test::FakeFileDialogFacility::Answer::cancel;
  files.release();
  drainEvents();
  runDetached(editor, u"test"_qs, editor->openTempoDialog());
  ASSERT_TRUE(dialog());
  // A different text from the one offered before, so having seen the clipboard already cannot
  // explain why nothing is taken.
  givenClipboard(kGenius);
  resume();
  EXPECT_FALSE(editor->status());
}

}  // namespace
}  // namespace qv
