// File dialogs: one at a time, failures told once and recorded, picked
// files read off the UI thread.
#include "ui/file_dialogs.h"

#include "fakes/fake_file_dialog_facility.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Opens no real dialog: the fake facility answers from its fields, so a test sets answer or
// holdOpen before the call it checks.
class FileDialogs : public ::testing::Test {
 protected:
  // Puts a real 13-byte file at pickPath, for tests that read it back, but only names a path in
  // savePath, so that a file found there later comes from the save itself.
  void SetUp() override {
    setFileDialogFacility(&facility);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    host = new MessageBarHost(&window);
    view = new QWidget(&window);
    window.resize(600, 400);
    window.show();
    facility.pickPath = temp.write(u"song.cho"_s, "{title: Song}");
    facility.savePath = temp.file(u"export.cho"_s);
  }

  QString message() const { return host->currentMessage(); }

  TempDir temp;
  FakeFileDialogFacility facility;
  QWidget window;
  MessageBarHost* host = nullptr;
  // Kept apart from the message host, as a sibling under the same window, so that a test can
  // delete the view while the host lives on to be asked for its message.
  QWidget* view = nullptr;
};

TEST_F(FileDialogs, SecondPick_WhileASaveIsOpen_ReturnsNoneAtOnceAndOpensNothing) {
  // GIVEN a save dialog held open
  facility.holdOpen = true;
  // The call itself opens the dialog, before anything waits on the task: the checks below find it
  // open and the flag set at once.
  auto saving = saveFile(view, "bytes", u"Export"_s, u"export.cho"_s);
  ASSERT_TRUE(facility.isOpen());
  EXPECT_TRUE(fileDialogInFlight());
  // WHEN a pick is asked meanwhile, twice in the same turn
  auto second = pickFile(view, u"Import"_s);
  // Asked before the second task is waited on, so the refusal of one call must not clear the flag
  // that the open save still holds.
  auto third = pickFile(view, u"Import"_s);
  // THEN both give none at once and no second dialog opened
  EXPECT_EQ(runTask(std::move(second)), std::nullopt);
  // Both tasks finish while the save is still held. If they waited for their turn instead, these
  // lines would never get past runTask, as release comes only later.
  EXPECT_EQ(runTask(std::move(third)), std::nullopt);
  EXPECT_EQ(facility.opened(), 1);
  // Has to come before the wait on the save, which cannot finish while its dialog is held open.
  facility.release();
  // A finished save answers with the file's URL as text, not with the plain path.
  EXPECT_EQ(runTask(std::move(saving)), std::optional(QUrl::fromLocalFile(facility.savePath).toString()));
  EXPECT_FALSE(fileDialogInFlight());
  // The text "bytes" is five bytes long, so this shows that the whole content reached the disk.
  EXPECT_EQ(QFile(facility.savePath).size(), 5);
  // AND after it closed, the next call opens a dialog
  facility.holdOpen = false;
  auto next = pickFile(view, u"Import"_s);
  // The picked file carries the bare name beside the full path, and the second opened dialog
  // proves that the refusals above left nothing blocked.
  EXPECT_EQ(runTask(std::move(next)), std::optional(PickedFile{u"song.cho"_s, facility.pickPath}));
  EXPECT_EQ(facility.opened(), 2);
}

TEST_F(FileDialogs, Failure_OfEachKind_ShowsItsTextRecordsAndClearsTheFlag) {
  struct Case {
    const char* name;
    FakeFileDialogFacility::Answer answer;
    bool save;
    QString expected;
  };
  // Two kinds of failure times two actions. A platform failure brings a code, which the text shows
  // in brackets; any other failure gives the same sentence without one.
  const Case cases[] = {
      {"platform failure saving", FakeFileDialogFacility::Answer::fail, true,
       u"Couldn't save the file (dialog_failed)."_s},
      {"platform failure picking", FakeFileDialogFacility::Answer::fail, false,
       u"Couldn't open the file dialog (dialog_failed)."_s},
      {"other failure saving", FakeFileDialogFacility::Answer::failOther, true, u"Couldn't save the file."_s},
      {"other failure picking", FakeFileDialogFacility::Answer::failOther, false, u"Couldn't open the file dialog."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the text of the case before, so that the message read below can only come from this
    // one.
    host->removeCurrentMessage();
    facility.answer = c.answer;
    if (c.save) {
      auto saving = saveFile(view, "x", u"Export"_s, u"a.cho"_s);
      EXPECT_EQ(runTask(std::move(saving)), std::nullopt);
    } else {
      auto picking = pickFile(view, u"Import"_s);
      EXPECT_EQ(runTask(std::move(picking)), std::nullopt);
    }
    EXPECT_EQ(message(), c.expected);
    // The next round depends on this too: with the flag still set, its call would give none at
    // once, open no dialog and show no message.
    EXPECT_FALSE(fileDialogInFlight());
  }
}

// A cancel and a failure both give none from saveFile; only the missing message tells them apart.
// exportBytes turns the same outcome into false, and a finished save into true.
TEST_F(FileDialogs, CancelledSave_GivesNoneWithoutMessage_ExportBytesFalse) {
  facility.answer = FakeFileDialogFacility::Answer::cancel;
  auto saving = saveFile(view, "x", u"Export"_s, u"a.cho"_s);
  EXPECT_EQ(runTask(std::move(saving)), std::nullopt);
  auto exporting = exportBytes(view, "x", u"Export"_s, u"a.cho"_s);
  EXPECT_FALSE(runTask(std::move(exporting)));
  EXPECT_EQ(message(), QString());
  facility.answer = FakeFileDialogFacility::Answer::choose;
  auto exported = exportBytes(view, "x", u"Export"_s, u"a.cho"_s);
  EXPECT_TRUE(runTask(std::move(exported)));
}

TEST_F(FileDialogs, Failure_ViewClosedMeanwhile_NoMessageFlagCleared) {
  facility.holdOpen = true;
  facility.answer = FakeFileDialogFacility::Answer::fail;
  auto picking = getDirectoryPath(view, u"Folder"_s);
  // The view goes while the dialog is still held open, and only the release afterwards lets the
  // failure arrive. The task must therefore end without touching the view it was started from.
  delete view;
  facility.release();
  EXPECT_EQ(runTask(std::move(picking)), std::nullopt);
  EXPECT_EQ(message(), QString());
  EXPECT_FALSE(fileDialogInFlight());
}

// A lone widget has no message host above it to show the text, so the error reaches the caller
// through the task instead. The flag must still be cleared on that way out, or later dialogs would
// be refused.
TEST_F(FileDialogs, Failure_NoMessageHost_FlagClearedAndTheErrorPropagates) {
  QWidget bare;
  facility.answer = FakeFileDialogFacility::Answer::fail;
  auto picking = pickFile(&bare, u"Import"_s);
  EXPECT_THROW(runTask(std::move(picking)), StateError);
  EXPECT_FALSE(fileDialogInFlight());
}

TEST_F(FileDialogs, PickedFiles_EmptyReadableOrVanished_AsTheyAre) {
  // No content is not the same as no access: a file of zero bytes still counts as readable.
  const PickedFile empty{u"empty.cho"_s, temp.write(u"empty.cho"_s, "")};
  auto probing = canReadPickedFile(view, empty);
  EXPECT_TRUE(runTask(std::move(probing)));
  const PickedFile song{u"song.cho"_s, facility.pickPath};
  auto reading = readPickedFile(view, song);
  EXPECT_EQ(runTask(std::move(reading)), std::optional<QByteArray>("{title: Song}"));
  EXPECT_EQ(message(), QString());

  // The path was good when picked and is gone by the time it is read, as can happen to a user
  // between the two steps.
  QFile::remove(song.path);
  auto vanished = canReadPickedFile(view, song);
  EXPECT_FALSE(runTask(std::move(vanished)));
  EXPECT_EQ(message(), u"Import failed: Couldn't read \"song.cho\"."_s);
  // Both calls show the same text, so without this the last check would pass on the message left
  // by the first call.
  host->removeCurrentMessage();
  auto unread = readPickedFile(view, song);
  EXPECT_EQ(runTask(std::move(unread)), std::nullopt);
  EXPECT_EQ(message(), u"Import failed: Couldn't read \"song.cho\"."_s);
}

// Qt's own dialog, driven as a user would: the test finds it and answers.
class QtFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    setFileDialogFacility(&qt);
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    new MessageBarHost(&window);
    window.show();
    QApplication::setActiveWindow(&window);
  }

  // Answers the next QFileDialog that opens: `path` and accept, or reject.
  static void answerNext(std::optional<QString> path) {
    // The zero timer fires only once the event loop runs, so the answer is armed before the call
    // that opens the dialog. The path is copied into the lambda, which outlives this call.
    QTimer::singleShot(0, [path] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        if (!path) {
          dialog->reject();
          return;
        }
        dialog->selectFile(*path);
        // Fills the name field directly as well, so that the dialog holds the full path even for a
        // file that does not exist yet.
        if (auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)) name->setText(*path);
        // Goes through the meta-object because accept is protected in QFileDialog but still a
        // slot.
        QMetaObject::invokeMethod(dialog, "accept");
        return;
      }
      // Reached only when no visible file dialog was found: it tries again on the next turn, until
      // one shows up.
      answerNext(path);
    });
  }

  TempDir temp;
  // Qt's own dialog is a widget that the test can find among the top-level ones; a native one
  // would not be.
  QtFileDialogFacility qt{QFileDialog::DontUseNativeDialog};
  QWidget window;
};

TEST_F(QtFileDialogs, SaveThenPickBackThenCancel_WorksOnRealFiles) {
  const QString target = temp.file(u"saved.cho"_s);
  answerNext(target);
  auto saving = saveFile(&window, "{title: Saved}", u"Export"_s, u"saved.cho"_s);
  EXPECT_EQ(runTask(std::move(saving)), std::optional(QUrl::fromLocalFile(target).toString()));
  EXPECT_FALSE(fileDialogInFlight());

  answerNext(target);
  auto picking = pickFile(&window, u"Import"_s, FileTypeFilter::custom, {u"cho"_s});
  // Waiting here runs the loop in which the armed answer finds the dialog. The file picked is the
  // one just saved, so reading it proves the whole round trip.
  const std::optional<PickedFile> picked = runTask(std::move(picking));
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->name, u"saved.cho"_s);
  auto reading = readPickedFile(&window, *picked);
  EXPECT_EQ(runTask(std::move(reading)), std::optional<QByteArray>("{title: Saved}"));

  answerNext(std::nullopt);
  auto cancelled = pickFile(&window, u"Import"_s);
  EXPECT_EQ(runTask(std::move(cancelled)), std::nullopt);
}

TEST_F(QtFileDialogs, Save_TargetCannotBeWritten_WriteFailedAndNoFileLeft) {
  // The folder does not exist, so the dialog is accepted and the failure comes from the writing.
  // That is why the code in the message is write_failed and not dialog_failed.
  const QString target = temp.file(u"missing-folder/saved.cho"_s);
  answerNext(target);
  auto* host = MessageBarHost::of(&window);
  auto saving = saveFile(&window, "x", u"Export"_s, u"saved.cho"_s);
  EXPECT_EQ(runTask(std::move(saving)), std::nullopt);
  EXPECT_EQ(host->currentMessage(), u"Couldn't save the file (write_failed)."_s);
  EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
