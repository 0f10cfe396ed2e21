/*
 * Drives the editor's file import from the picked path to the resulting chart, status chip, staged
 * files or message. The fixture writes real files to a temporary folder, gives the path to a fake
 * file dialog, runs pickChartFile detached and pumps events until importInProgress ends, so that
 * checks see a finished import. The likeness score of a PDF can be injected, which lets one
 * document take the converting, asking and keeping paths. Tests that need a second editor delete
 * the first one before opening it.
 */
#include "editor_test_support.h"

#include "core/background_task.h"
#include "pdf/pdf_engine.h"
#include "screens/editor/pdf_convert_dialog.h"
#include "settings/app_theme_choice.h"
#include "support/pdf_worker_probe.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include "screens/editor/chart_text_field.h"

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using namespace std::chrono_literals;

const QString kOnSong = u"Blue Moon\nThe Band\nKey: G\n\n[G]Words and [C]more\n[D]Line two"_qs;

// Chord lines alternate with lyric lines, so the text layer reads as a chart.
QByteArray textPdf() {
  return test::writeTestPdf({test::testPdfPageOfLines(
      {u"G        C"_qs, u"Walking down the long road"_qs, u"D        G"_qs, u"Singing all the way home"_qs})});
}

// A PDF of one drawn picture: no text layer.
QByteArray imagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  QPainter painter(&writer);
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  painter.drawImage(QRect(0, 0, 2000, 1000), picture);
  // Ending the painter makes the writer finish the document; without it `bytes` would be returned
  // before the closing part of the PDF was written.
  painter.end();
  return bytes;
}

QByteArray jpeg() {
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes;
}

QStringList chipWordsOf(const SongEditScreen& editor) {
  QStringList words;
  // No chip gives an empty list, so a comparison fails normally instead of following a null
  // pointer.
  if (!editor.statusChip()) return words;
  for (QAbstractButton* button : editor.statusChip()->buttons()) words << button->text();
  return words;
}

class SongEditFileImportTest : public test::EditorTest {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file closes when it leaves scope, which puts the bytes on disk before an import opens
    // the path.
    file.write(bytes);
    return path;
  }
  // A negative score leaves scoreLikeness as the arguments have it; zero or more replaces it with
  // a function that gives that score for any text.
  SongEditScreen* openWithEngine(double score = -1) {
    return openEditor(std::nullopt, [this, score](SongEditScreenArgs& args) {
      args.pdfEngine = engine;
      if (score >= 0) args.scoreLikeness = [score](const QString&, int) { return score; };
    });
  }
  // Suits imports that end without a question. One that opens a dialog stays in progress until it
  // is answered, so this wait would run to its ten seconds; such a test starts the task itself.
  void pick(const QString& path) {
    files.pickPath = path;
    runDetached(editor, u"test"_qs, editor->pickChartFile());
    drainEvents();
    pumpUntil([&] { return !editor->importInProgress(); }, 10s);
    drainEvents();
  }
  // Gives an empty string when there is no status, so a test can compare without first checking
  // the optional.
  QString status() const { return editor->status() ? editor->status()->message : QString(); }

  test::TempDir folder;
  std::shared_ptr<PdfEngine> engine =
      std::make_shared<PdfEngine>(PdfEngineOptions{.program = test::testPdfWorkerProgram()});
};

TEST_F(SongEditFileImportTest, SiblingArtIsStaged_ALiveVariantIsNot) {
  const QString chart = write(u"Blue Moon.cho"_qs, kOnSong.toUtf8());
  write(u"blue moon.JPG"_qs, jpeg());
  openWithEngine();
  pick(chart);
  // The artwork gets a wait of its own, as the end of the chart import does not promise that it is
  // staged already.
  pumpUntil([&] { return editor->stagedArt().has_value(); }, 10s);
  ASSERT_TRUE(editor->stagedArt());
  EXPECT_EQ(editor->stagedArt()->name, u"blue moon.JPG"_qs);
  EXPECT_EQ(status(), u"Converted from OnSong"_qs);
  delete editor.data();
  // A second folder is needed because the first still holds "blue moon.JPG", which would match
  // again.
  test::TempDir other;
  const QString alone = QDir(other.path()).filePath(u"Blue Moon.cho"_qs);
  {
    // The inner scope closes the file, so its content is complete before the pick.
    QFile file(alone);
    file.open(QIODevice::WriteOnly);
    file.write(kOnSong.toUtf8());
  }
  {
    QFile file(QDir(other.path()).filePath(u"Blue Moon (live).png"_qs));
    file.open(QIODevice::WriteOnly);
    file.write(jpeg());
  }
  openWithEngine();
  pick(alone);
  EXPECT_FALSE(editor->stagedArt());
}

TEST_F(SongEditFileImportTest, PdfScores_HighConvertsMiddleAsksLowKeepsThePdf) {
  const QString path = write(u"Set 1.live.pdf"_qs, textPdf());
  openWithEngine(0.72);
  pick(path);
  EXPECT_EQ(status(), u"Converted from PDF"_qs);
  EXPECT_EQ(chipWordsOf(*editor), (QStringList{u"Keep as PDF"_qs, u"Change format ▾"_qs, u"Undo"_qs}));
  // The source PDF is still held after a conversion, and the hand edit further down is what lets
  // go of it.
  EXPECT_TRUE(editor->pdfSource().has_value());
  // Keep as PDF, then Convert text brings the conversion back.
  const QString converted = editor->chartText();
  editor->status()->keepAsPdf();
  drainEvents();
  EXPECT_EQ(status(), u"Kept as PDF - stays on this device"_qs);
  EXPECT_TRUE(editor->stagedPdf().has_value());
  EXPECT_EQ(editor->title(), u"Set 1.live"_qs);
  // The callback is checked first because the next step calls it.
  ASSERT_TRUE(editor->status()->convertText);
  editor->status()->convertText();
  drainEvents();
  EXPECT_EQ(status(), u"Converted from PDF"_qs);
  EXPECT_EQ(editor->chartText(), converted);
  EXPECT_FALSE(editor->stagedPdf());
  // A hand edit ends the chip and "Keep as PDF".
  editor->chartField()->setFocus();
  QTest::keyClick(editor->chartField(), Qt::Key_X);
  drainEvents();
  EXPECT_FALSE(editor->status());
  EXPECT_FALSE(editor->pdfSource());
  delete editor.data();

  openWithEngine(0.55);
  files.pickPath = path;
  runDetached(editor, u"test"_qs, editor->pickChartFile());
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialogTexts().contains(u"Convert this PDF?"_qs));
  // The first page is rendered after the dialog opens, so the snapshot has to wait for it.
  pumpUntil(
      [&] {
        return dialog()->findChild<PdfFirstPagePreview*>() && dialog()->findChild<PdfFirstPagePreview*>()->rendered();
      },
      10s);
  snapshot(u"convert_this_pdf"_qs);
  // The open dialog follows a change of theme: its title takes the new
  // theme's colour.
  auto* themes = scopeOf<ThemeScope>(root.window.get());
  ASSERT_TRUE(themes);
  const AppTheme before = themes->theme();
  for (AppThemeChoice choice : kAppThemeChoices) {
    const AppTheme other = buildAppTheme(choice);
    // Skips themes that are as dark or as light as the current one; the first of the opposite kind
    // is tried and ends the loop.
    if (other.isDark() == before.isDark()) continue;
    themes->setTheme(other);
    drainEvents();
    auto* title = dialog()->findChild<QLabel*>(u"dialog-title"_qs);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), other.text.headlineSmall.color);
    break;
  }
  // Puts the first theme back, so the rest of the test runs under the theme it began with.
  themes->setTheme(before);
  drainEvents();
  press(u"Cancel"_qs);
  pumpUntil([&] { return !editor->importInProgress(); }, 10s);
  // Cancelling the question is neither a conversion nor a kept PDF: no text and no chip remain.
  EXPECT_EQ(editor->chartText(), QString());
  EXPECT_FALSE(editor->status());
  delete editor.data();

  openWithEngine(0.2);
  pick(path);
  EXPECT_EQ(status(), u"Kept as PDF - stays on this device"_qs);
  EXPECT_EQ(chipWordsOf(*editor), (QStringList{u"Convert text"_qs, u"Undo"_qs}));
  EXPECT_EQ(editor->chartText(), QString());
  snapshot(u"kept_as_pdf"_qs);
  // Undo takes back the title that came from the file name as well as the staged PDF.
  editor->status()->undo();
  drainEvents();
  EXPECT_FALSE(editor->stagedPdf());
  EXPECT_EQ(editor->title(), QString());
  EXPECT_EQ(editor->chartText(), QString());
  EXPECT_FALSE(editor->status());
}

TEST_F(SongEditFileImportTest, PdfWithoutATextLayerIsKeptAndANamelessPdfKeepsItsName) {
  // Cutting the suffix from ".pdf" would leave nothing for a title, so the whole name is used.
  const QString path = write(u".pdf"_qs, imagePdf());
  openWithEngine();
  pick(path);
  EXPECT_EQ(status(), u"Kept as PDF - stays on this device"_qs);
  ASSERT_TRUE(editor->status()->detail);
  EXPECT_TRUE(editor->status()->detail->startsWith(u"No text layer to convert"_qs));
  EXPECT_TRUE(editor->stagedPdf().has_value());
  EXPECT_EQ(editor->title(), u".pdf"_qs);
}

TEST_F(SongEditFileImportTest, BytesThatAreNoPdfAreRefusedAndTheChartStays) {
  // The suffix leads the import to treat the file as a PDF, and its content then fails; the user
  // gets a message and nothing is staged.
  const QString path = write(u"fake.pdf"_qs, QByteArray("this is not a pdf at all, only words"));
  openWithEngine();
  pick(path);
  EXPECT_EQ(message(), u"Couldn't read \"fake.pdf\" as a PDF - chart unchanged."_qs);
  EXPECT_FALSE(editor->stagedPdf());
  EXPECT_FALSE(editor->status());
}

TEST_F(SongEditFileImportTest, UnreadableAndBinaryFiles) {
  openWithEngine();
  // The explicit length of 10 (five letters, the NUL, four letters) keeps what follows the NUL;
  // without it the array would end at "words".
  pick(write(u"nul.txt"_qs, QByteArray("words\0more", 10)));
  EXPECT_EQ(message(), u"Not a text file"_qs);
  EXPECT_EQ(editor->chartText(), QString());
  pick(QDir(folder.path()).filePath(u"gone.cho"_qs));
  EXPECT_EQ(message(), u"Import failed: Couldn't read \"gone.cho\"."_qs);
  // Larger than the text cap: the same as unreadable.
  pick(write(u"huge.txt"_qs, QByteArray((1 << 20) + 1, 'a')));
  EXPECT_EQ(message(), u"Import failed: Couldn't read \"huge.txt\"."_qs);
  EXPECT_EQ(editor->chartText(), QString());
  EXPECT_FALSE(editor->status());
}

TEST_F(SongEditFileImportTest, AHandedOverFile_ImportsItsChart_UnreadableOnlyLogs) {
  const QString path = write(u"a.cho"_qs, kOnSong.toUtf8());
  // Here the path comes with the arguments, so the import starts without a file dialog.
  openEditor(std::nullopt, [&](SongEditScreenArgs& args) { args.importFile = path; });
  pumpUntil([&] { return editor->status().has_value(); }, 10s);
  EXPECT_EQ(status(), u"Converted from OnSong"_qs);
  EXPECT_EQ(editor->title(), u"Blue Moon"_qs);
  delete editor.data();
  // Capturing begins before the editor opens, because the read may fail while it is still opening.
  testing::internal::CaptureStderr();
  openEditor(std::nullopt,
             [&](SongEditScreenArgs& args) { args.importFile = QDir(folder.path()).filePath(u"gone.cho"_qs); });
  pumpUntil([&] { return !editor->importInProgress(); }, 10s);
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("SongEditScreen: _importFromUri read failed: "), std::string::npos) << logged;
  // Unlike a missing file the user picked, one handed over at opening shows no message.
  EXPECT_EQ(message(), QString());
  EXPECT_EQ(editor->chartText(), QString());
}

TEST_F(SongEditFileImportTest, OpenFilePickerCancelClosesAnUntouchedEditorButNotATypedOne) {
  files.answer = test::FakeFileDialogFacility::Answer::cancel;
  openEditor(std::nullopt, [](SongEditScreenArgs& args) { args.openFilePicker = true; });
  // `editor` turns null when the widget is destroyed, so waiting for null is waiting for the
  // editor to close.
  pumpUntil([&] { return !editor; }, 5s);
  EXPECT_FALSE(editor);
  // A title typed before the dialog opens: the editor stays.
  openEditor();
  editor->setTitle(u"Typed"_qs);
  runDetached(editor, u"test"_qs, editor->pickChartFile(true));
  // The wait also ends if the editor goes away, so a wrong close fails at the assertion below
  // instead of being followed through a null pointer.
  pumpUntil([&] { return !editor || !editor->importInProgress(); }, 5s);
  drainEvents();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->title(), u"Typed"_qs);
}

TEST_F(SongEditFileImportTest, AFileImportAsksTheCollisionQuestionAtSave) {
  // The stored song has the title the imported chart will bring, which is what makes the save ask.
  givenSong(u"Blue Moon"_qs, u"[C]x"_qs);
  openWithEngine();
  pick(write(u"Blue Moon.cho"_qs, kOnSong.toUtf8()));
  editor->save();
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialogTexts().contains(u"Already in your library"_qs));
  press(u"Cancel"_qs);
}

}  // namespace
}  // namespace qv
