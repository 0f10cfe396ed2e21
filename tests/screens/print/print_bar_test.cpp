// The print preview's bar and commands: which slots fit a window, what a
// stage sheet and an imported PDF show, chords hidden, the page count, the
// keys and their labels, the tooltips and the open choice lists.
#include "screens/print/print_bar.h"
#include "keyboard/shortcut_registry.h"
#include "print_preview_fixture.h"
#include "screens/print/print_bar_slots.h"
#include "screens/print/print_preview_body.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A std::set orders by enumerator value, so the order written here has no effect on the tests.
const std::set<PrintBarSlot> kEverySlot{PrintBarSlot::pageLayout, PrintBarSlot::save,  PrintBarSlot::chordStyle,
                                        PrintBarSlot::textSize,   PrintBarSlot::pages, PrintBarSlot::paper,
                                        PrintBarSlot::chords};

// Walks the window width down across each limit. The fixed part of the bar takes 383 (700 - 317),
// so all slots need 383 + 496 = 879, and one pixel less drops pageLayout. The four slots kept at
// 700 need 383 + 276 = 659, the last three 527, the last two 471 and chords alone 427.
TEST(PrintBarSlots, SlotsDropInDeclarationOrderUntilTheRestFits) {
  using S = PrintBarSlot;
  struct Case {
    int width;
    std::set<PrintBarSlot> kept;
  };
  // Every slot with columns: 88 + 44 + 88 + 132 + 56 + 44 + 44 = 496.
  for (const Case& c :
       {Case{879, kEverySlot}, Case{878, {S::save, S::chordStyle, S::textSize, S::pages, S::paper, S::chords}},
        Case{700, {S::textSize, S::pages, S::paper, S::chords}},
        Case{659, {S::textSize, S::pages, S::paper, S::chords}}, Case{658, {S::pages, S::paper, S::chords}},
        Case{527, {S::pages, S::paper, S::chords}}, Case{526, {S::paper, S::chords}}, Case{471, {S::paper, S::chords}},
        Case{470, {S::chords}}, Case{427, {S::chords}}, Case{426, {}}, Case{200, {}}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(printBarSlots(kEverySlot, true, 2, c.width), c.kept);
  }
  EXPECT_EQ(700 - kPrintBarFixedRoom, 317);
  // Text size needs 88 with these arguments instead of the 132 in the sum above, so a slot's width
  // depends on the state of the preview.
  EXPECT_EQ(printBarSlotWidth(PrintBarSlot::textSize, false, 0), 88);
  // 300 is less than the fixed part alone, so no slot is kept. At 471 exactly 88 remain, which is
  // enough for two slots of 44.
  EXPECT_EQ(printBarSlots({S::save, S::paper}, false, 0, 300), (std::set<PrintBarSlot>{}));
  EXPECT_EQ(printBarSlots({S::save, S::paper}, false, 0, 471), (std::set<PrintBarSlot>{S::save, S::paper}));
}

using PrintBar = PrintPreviewTest;

// Builds the menu anew from the screen's present commands. The list is a snapshot, so call it
// again after a change.
QStringList menuLabels(PrintPreviewScreen& screen) {
  QStringList labels;
  for (const GlobalMenuItem& item : toMenuItems(screen.commands(), &screen)) labels << item.label;
  return labels;
}

// Looks the button up by object name and gives null when the bar has none. Hidden buttons are
// found too, so a result does not prove that the button shows.
QAbstractButton* button(PrintPreviewScreen& screen, const QString& name) {
  return screen.bar()->findChild<QAbstractButton*>(name);
}

TEST_F(PrintBar, AStageSheetsMenuAndAnImportedPdfsBar) {
  // The fake answer has to be in place before the screen opens, since opening is what asks for the
  // document.
  builds->answer = fakePrintDocument(1);
  PrintPreviewScreen* stage = open(stageRequest());
  EXPECT_EQ(menuLabels(*stage), (QStringList{u"Zoom in"_s, u"Zoom out"_s, u"Reset zoom"_s, u"Paper"_s, u"Margins"_s,
                                             u"Save as PDF..."_s, u"Print"_s}));
  EXPECT_EQ(stage->bar()->findChild<QLabel*>(u"print-pages"_s), nullptr) << "one page shows no count";
  // The first screen is taken off and its events are run before the second opens, so the two do
  // not overlap.
  navigator->pop();
  drainEvents();

  builds->answer = fakePrintDocument(4);
  PrintPreviewScreen* pdf = open(pdfRequest());
  // An imported PDF has fixed pages, so the slots that would change layout, text or chords are
  // absent at any width; saving and the page count remain.
  EXPECT_EQ(pdf->bar()->keptSlots(), (std::set<PrintBarSlot>{PrintBarSlot::save, PrintBarSlot::pages}));
  EXPECT_EQ(pdf->bar()->findChild<QLabel*>(u"print-pages"_s)->text(), u"4 pages"_s);
  ASSERT_NE(button(*pdf, u"print-send"_s), nullptr);
  EXPECT_NE(pdf->bar()->findChild<QWidget*>(u"global-menu-button"_s), nullptr);
  EXPECT_EQ(pdf->bar()->findChild<QWidget*>(u"print.Paper"_s), nullptr);
}

TEST_F(PrintBar, HiddenChordsTakeThePositionAndShadingOutOfTheMenuAndDisableTheirButtons) {
  window->resize(1200, 700);
  PrintPreviewRequest request = chartRequest();
  request.chordShading = true;
  PrintPreviewScreen* screen = open(request);
  EXPECT_TRUE(menuLabels(*screen).contains(u"Unshade chords"_s));
  EXPECT_TRUE(menuLabels(*screen).contains(u"Chords inline"_s));
  EXPECT_TRUE(button(*screen, u"print-shading"_s)->isEnabled());

  screen->toggleChords();
  // Read without running events first: the menu and the buttons have to follow the toggle at once,
  // not after the rebuild.
  const QStringList labels = menuLabels(*screen);
  EXPECT_FALSE(labels.contains(u"Unshade chords"_s));
  EXPECT_FALSE(labels.contains(u"Chords inline"_s));
  EXPECT_TRUE(labels.contains(u"Show/Hide chords"_s));
  EXPECT_FALSE(button(*screen, u"print-shading"_s)->isEnabled());
  EXPECT_FALSE(button(*screen, u"print-position"_s)->isEnabled());
  // A disabled button keeps its name, so it still tells that shading is on and will return with
  // the chords.
  EXPECT_EQ(button(*screen, u"print-shading"_s)->accessibleName(), u"Unshade chords"_s);

  // A rebuild with two pages shows the count.
  EXPECT_EQ(screen->bar()->findChild<QLabel*>(u"print-pages"_s), nullptr);
  // Changing the answer does nothing by itself; the toggle below starts the rebuild that picks it
  // up, and the events must run before the count appears.
  builds->answer = fakePrintDocument(2);
  screen->toggleChords();
  drainEvents();
  ASSERT_NE(screen->bar()->findChild<QLabel*>(u"print-pages"_s), nullptr);
  EXPECT_EQ(screen->bar()->findChild<QLabel*>(u"print-pages"_s)->text(), u"2 pages"_s);
}

TEST_F(PrintBar, PlainKeysSizeTheTextAndCtrlKeysZoom_HTAndEnter) {
  window->resize(1200, 700);
  builds->answer = fakePrintDocument(1, u"text"_s, 10, 12);
  PrintPreviewScreen* screen = open(chartRequest());
  ASSERT_EQ(navigator->currentRoute(), screen);
  key(Qt::Key_Minus);
  // No size has been chosen yet, so the step down starts from the fake document's 10 and gives 9.
  EXPECT_EQ(screen->bodySize(), 9);
  EXPECT_EQ(screen->zoom(), 1.0);
  key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(screen->zoom(), 0.9);
  key(Qt::Key_Equal, Qt::ControlModifier);
  key(Qt::Key_Equal, Qt::ControlModifier);
  // Two steps up from 0.9 pass 1.0 and end at 1.1. The comparison is exact, so a step that left a
  // rounding error would fail here.
  EXPECT_EQ(screen->zoom(), 1.1);
  key(Qt::Key_0);
  // An empty size means auto-fit. The plain key leaves the zoom at 1.1, and Ctrl with the same key
  // resets the zoom alone.
  EXPECT_EQ(screen->bodySize(), std::nullopt);
  EXPECT_EQ(screen->zoom(), 1.1);
  key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(screen->zoom(), 1.0);
  drainEvents();
  key(Qt::Key_Equal);
  // Back in auto-fit, the step up starts from the fake document's 12 and gives 13, where the step
  // down above started from 10.
  EXPECT_EQ(screen->bodySize(), 13);
  key(Qt::Key_H);
  EXPECT_FALSE(screen->chordsShown());
  drainEvents();
  key(Qt::Key_T);
  drainEvents();
  EXPECT_EQ(files.lastTitle(), u"Save as text"_s);
  // The paper the fake print service answers with is set before Enter, which then has to produce
  // exactly one job.
  service.chosenPaper = PrintPageFormat::letter();
  key(Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(service.jobs.size(), 1u);

  std::map<QString, QString> labels;
  // A command without a key label is stored as an empty string, and looking up a missing id gives
  // one too, so either fails the comparisons below.
  for (const Command& command : screen->commands()) labels[command.id] = command.keysLabel.value_or(QString());
  EXPECT_EQ(labels[u"print.zoomIn"_s], u"Ctrl +"_s);
  EXPECT_EQ(labels[u"print.zoomOut"_s], u"Ctrl+-"_s);
  EXPECT_EQ(labels[u"print.zoomReset"_s], u"Ctrl+0"_s);
  EXPECT_EQ(labels[u"print.smaller"_s], u"-"_s);
  EXPECT_EQ(labels[u"print.bigger"_s], u"+"_s);
  EXPECT_EQ(labels[u"print.send"_s], u"Enter"_s);

  const std::vector<ShortcutEntry> rows = AppShortcutRegistry::forScreen(kPrintPreviewScreenName);
  // Stops the test before rows[2] is read from a list that is too short.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].keysLabel, u"Up / Down"_s);
  EXPECT_EQ(rows[0].description, u"Scroll a line"_s);
  EXPECT_EQ(rows[2].description, u"First / last page"_s);
  // The scroll row has a label and a description but no activators, so it describes keys that the
  // registry does not trigger itself.
  EXPECT_TRUE(rows[0].activators.empty());
  EXPECT_EQ(rows.back().description, u"Send these pages to the printer"_s);
  navigator->pop();
  drainEvents();
  EXPECT_TRUE(AppShortcutRegistry::forScreen(kPrintPreviewScreenName).empty()) << "removed with the screen";
}

TEST_F(PrintBar, TheTextSizeButtonsFollowTheKeyHintsSwitch) {
  window->resize(1200, 700);
  PrintPreviewScreen* screen = open(chartRequest());
  EXPECT_EQ(button(*screen, u"print-smaller"_s)->accessibleName(), u"Smaller text · Auto-fit (0)"_s);
  // The switch is flipped while the screen is open, so the names must change in place; the "(0)"
  // hint goes and the rest stays.
  givenHintsOff();
  drainEvents();
  EXPECT_EQ(button(*screen, u"print-bigger"_s)->accessibleName(), u"Bigger text · Auto-fit"_s);
}

TEST_F(PrintBar, ArrowsScrollThePages) {
  builds->answer = fakePrintDocument(5);
  PrintPreviewScreen* screen = open(chartRequest());
  QAbstractScrollArea* area = screen->body()->scrollArea();
  key(Qt::Key_Down);
  // Reaching 80 also proves that the five pages give room to scroll, without which the End check
  // could pass with a maximum of 0.
  EXPECT_EQ(area->verticalScrollBar()->value(), 80);
  key(Qt::Key_End);
  EXPECT_EQ(area->verticalScrollBar()->value(), area->verticalScrollBar()->maximum());
  key(Qt::Key_Home);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

TEST_F(PrintBar, ChoiceButtonsNameTheirValue_ImagesOfTheBarAndEachOpenList) {
  for (const PrintLook& look : printLooks()) {
    const QString theme = look.name;
    // The look is set before the screen opens, and the screen is popped at the end of each round,
    // so every look gets a newly built bar.
    useLook(look);
    window->resize(1200, 700);
    builds->answer = fakePrintDocument(3, u"text"_s, 10, 12);
    PrintPreviewScreen* screen = open(chartRequest());
    EXPECT_EQ(button(*screen, u"print-choice-Paper"_s)->accessibleName(), u"Paper: Letter"_s);
    EXPECT_EQ(button(*screen, u"print-choice-Columns"_s)->accessibleName(), u"Columns: One"_s);
    writeTestImage(window->grab().toImage(), u"print_preview", u"bar_1200_"_s + theme);
    for (const QString& list : {u"Paper"_s, u"Margins"_s, u"Columns"_s, u"Line spacing"_s}) {
      auto* anchor = screen->bar()->findChild<ChoiceListAnchor*>(u"print."_s + list);
      ASSERT_NE(anchor, nullptr) << list.toStdString();
      anchor->open();
      drainEvents();
      writeTestImage(window->grab().toImage(), u"print_preview", u"list_"_s + list + u"_"_s + theme);
      // Closed before the next one opens, so that each picture shows a single list.
      anchor->close();
      drainEvents();
    }
    window->resize(700, 700);
    drainEvents();
    // At 700 the slots have 317 to share. These four take 276, and the 41 left are too few for
    // even a slot of 44, the same outcome as in the width table above.
    EXPECT_EQ(screen->bar()->keptSlots(), (std::set<PrintBarSlot>{PrintBarSlot::textSize, PrintBarSlot::pages,
                                                                  PrintBarSlot::paper, PrintBarSlot::chords}));
    writeTestImage(window->grab().toImage(), u"print_preview", u"bar_700_"_s + theme);
    navigator->pop();
    drainEvents();
  }
}

}  // namespace
