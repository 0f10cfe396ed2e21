/*
 * Puts a status chip on a page in a test window and checks which buttons an action gives it, what
 * they run and when it wraps. Each test builds a StatusAction whose callbacks write into its own
 * locals, hands it to showChip and then clicks through the chip's button list. The width test
 * measures the laid-out buttons first and works out the wrapping point from them, so it does not
 * depend on the font.
 */
#include "editor_test_support.h"

#include "screens/editor/status_chip.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace qv {
namespace {

using test::drainEvents;

class StatusChipTest : public test::EditorTest {
 protected:
  // The chip alone on a page of the window, `width` wide.
  StatusChip* showChip(StatusAction action, int width) {
    // The window owns the page. A second call in one test adds another page and moves `page` on to
    // it.
    page = new QWidget(root.window.get());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    auto* chip = new StatusChip(std::move(action), page);
    column->addWidget(chip);
    column->addStretch();
    page->resize(width, 120);
    page->show();
    drainEvents();
    return chip;
  }
  static QStringList labels(const StatusChip& chip) {
    QStringList texts;
    for (const QAbstractButton* button : chip.buttons()) texts << button->text();
    return texts;
  }
  QWidget* page = nullptr;
};

// The callbacks hold references to both arguments, so the caller's locals must outlive the last
// click.
StatusAction fullReading(QStringList& ran, std::optional<DetectedFormat>& changedTo) {
  StatusAction action;
  action.message = u"Converted from OnSong · Chords read as German notation (B = B♭, H = B)"_qs;
  action.detail = u"The chart was converted."_qs;
  action.undo = [&ran] { ran << u"undo"_qs; };
  action.changeReading = [&ran] { ran << u"change"_qs; };
  action.changeFormat = [&changedTo](DetectedFormat format) { changedTo = format; };
  return action;
}

TEST_F(StatusChipTest, ButtonsInOrder_OnlyThoseGiven_AndUndoAlways) {
  QStringList ran;
  std::optional<DetectedFormat> changedTo;
  StatusChip* chip = showChip(fullReading(ran, changedTo), 700);
  EXPECT_EQ(labels(*chip), (QStringList{u"change"_qs, u"Change format ▾"_qs, u"Undo"_qs}));
  EXPECT_EQ(chip->buttons().front()->toolTip(), u"Read the chords the other way"_qs);
  EXPECT_EQ(chip->buttons().back()->toolTip(), u"Put back what was here before the import"_qs);
  chip->buttons().front()->click();
  chip->buttons().back()->click();
  EXPECT_EQ(ran, (QStringList{u"change"_qs, u"undo"_qs}));

  StatusAction pdf;
  pdf.message = u"Converted from PDF"_qs;
  pdf.undo = [] {};
  pdf.keepAsPdf = [] {};
  pdf.convertText = [] {};
  EXPECT_EQ(labels(*showChip(pdf, 700)), (QStringList{u"Keep as PDF"_qs, u"Convert text"_qs, u"Undo"_qs}));
  // No callback is set here, not even undo, yet the Undo button is still expected.
  StatusAction undoOnly;
  undoOnly.message = u"Imported from clipboard"_qs;
  EXPECT_EQ(labels(*showChip(undoOnly, 700)), QStringList{u"Undo"_qs});
}

TEST_F(StatusChipTest, ChangeFormatOffersFiveFormatsAndRunsThePickedOne) {
  QStringList ran;
  std::optional<DetectedFormat> changedTo;
  StatusChip* chip = showChip(fullReading(ran, changedTo), 700);
  chip->buttons()[1]->click();
  drainEvents();
  auto* menu = chip->findChild<QMenu*>(u"status-chip-formats"_qs);
  ASSERT_TRUE(menu);
  QStringList entries;
  for (const QAction* entry : menu->actions()) entries << entry->text();
  EXPECT_EQ(entries,
            (QStringList{u"ChordPro"_qs, u"OnSong"_qs, u"Genius lyrics"_qs, u"Ultimate Guitar"_qs, u"Plain text"_qs}));
  // The last entry is plain text; triggering the action runs it without a mouse click on the
  // popup.
  menu->actions().back()->trigger();
  EXPECT_EQ(changedTo, DetectedFormat::plainText);
  menu->close();
}

// One line exactly while the width holds the buttons, their gaps and 103
// pixels more; below that the message stands above the buttons.
TEST_F(StatusChipTest, OneLineWhileTheButtonsAndRoomFit_ElseWrapped) {
  QStringList ran;
  std::optional<DetectedFormat> changedTo;
  StatusChip* chip = showChip(fullReading(ran, changedTo), 700);
  int buttons = 0;
  for (const QAbstractButton* button : chip->buttons()) {
    EXPECT_GE(button->width(), 48);
    buttons += button->width();
  }
  // Three buttons have two gaps of 4 pixels, so this adds 8.
  buttons += 4 * (static_cast<int>(chip->buttons().size()) - 1);
  const int margins = 2 * 10;
  ASSERT_TRUE(chip->oneLine());
  // QRect::right() is x + width - 1, hence the extra 1: a button at 10 that is 50 wide ends at 59,
  // and a neighbour at 64 leaves a gap of 4.
  EXPECT_EQ(chip->buttons()[1]->x() - chip->buttons()[0]->geometry().right() - 1, 4);
  snapshot(u"status_chip_one_line"_qs, page);

  // With buttons and gaps at 200 pixels, 323 is the narrowest one-line width and 322 wraps.
  for (const auto& [width, oneLine] : {std::pair{buttons + 103 + margins, true}, {buttons + 102 + margins, false}}) {
    chip->resize(width, chip->heightForWidth(width));
    drainEvents();
    EXPECT_EQ(chip->oneLine(), oneLine) << width;
  }
  // The loop's last pass left the chip wrapped, which this check needs.
  EXPECT_GT(chip->buttons().front()->y(), chip->messageRect().bottom());
  EXPECT_GT(chip->heightForWidth(200), chip->heightForWidth(700));
  // The page margins leave the chip 244 pixels, 224 inside its own. Three buttons of at least 48,
  // two gaps and 103 need 255, so it must wrap.
  page->resize(260, 140);
  drainEvents();
  EXPECT_FALSE(chip->oneLine());
  snapshot(u"status_chip_wrapped"_qs, page);
}

}  // namespace
}  // namespace qv
