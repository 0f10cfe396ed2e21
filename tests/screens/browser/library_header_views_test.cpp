/*
 * Builds the header's widgets in real windows and checks which parts appear, where they sit and
 * what they call. Most header tests fill a LibraryHeaderInputs, hand it to a LibraryHeader, put
 * that in a layout without margins, wait for the window to be exposed and drain events before
 * asking shown() for a part by its id. That order matters because parts and reports depend on the
 * width the header gets once it is laid out. The other tests cover the tab switcher, a painted
 * mark and the selection buttons on their own, and several write an image of the result.
 */
#include "screens/browser/library_header.h"
#include "screens/browser/multi_selection_actions.h"
#include "screens/browser/playlist_remove_mark.h"

#include "fakes/fake_download_site.h"
#include "settings/in_memory_settings_repository.h"

#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tab_switcher.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/keyline_mark.h"
#include "updates/update_check_controller.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace qv {
namespace {

using test::drainEvents;
using test::testFont;
using test::writeTestImage;

// Callers create their widgets after this returns, so the theme scope, the test font and the size
// are in place before the first child exists.
std::unique_ptr<QWidget> themedWindow(bool dark, QSize size) {
  auto window = std::make_unique<QWidget>();
  new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
  window->setFont(testFont(14));
  window->resize(size);
  return window;
}

TEST(TabSwitcherView, CompactLabelsOnlyTheSelectedSegmentAndIconsOnlyNone) {
  auto window = themedWindow(false, QSize(400, 60));
  // Starts outside the index range, so that a reported 0 at the end proves the callback ran.
  int chosen = -1;
  auto* tabs = new TabSwitcher(
      1, [&](int index) { chosen = index; }, false, std::nullopt, false, window.get());
  window->show();
  drainEvents();
  EXPECT_TRUE(tabs->segment(0)->labelShown());
  EXPECT_TRUE(tabs->segment(1)->labelShown());
  // The second argument asks for the compact form and the third for icons alone; with both set, as
  // in the next call, icons alone wins and even the selected segment loses its label.
  tabs->setState(1, true, false);
  EXPECT_FALSE(tabs->segment(0)->labelShown());
  EXPECT_TRUE(tabs->segment(1)->labelShown());
  tabs->setState(1, true, true);
  EXPECT_FALSE(tabs->segment(0)->labelShown());
  EXPECT_FALSE(tabs->segment(1)->labelShown());
  EXPECT_TRUE(tabs->segment(0)->shownLabel().isEmpty());
  // Dropping the labels changes the width the switcher needs, so it is resized before the click,
  // which lands in the middle of the segment.
  tabs->adjustSize();
  QTest::mouseClick(tabs->segment(0), Qt::LeftButton);
  EXPECT_EQ(chosen, 0);
}

TEST(PlaylistRemoveMarkView, PaintsItsBarsAndCross) {
  for (bool dark : {false, true}) {
    auto window = themedWindow(dark, QSize(60, 60));
    KeylineMark* mark = makePlaylistRemoveMark(window.get());
    mark->move(10, 10);
    window->show();
    drainEvents();
    EXPECT_EQ(mark->size(), QSize(40, 40));
    const QImage image = mark->grab().toImage();
    writeTestImage(window->grab().toImage(), u"screens/browser",
                   dark ? u"playlist-remove-mark-dark"_qs : u"playlist-remove-mark-light"_qs);
    // The first bar's middle is ink, the gap between bars is not.
    const QRectF box = mark->drawingBox();
    // The mark is drawn in an 18 by 16 space, so these factors turn its units into pixels: the bar
    // is sampled at (5, 1) and the gap at (5, 3).
    const qreal sx = box.width() / 18;
    const qreal sy = box.height() / 16;
    const QPoint bar((box.left() + 5 * sx), (box.top() + 1 * sy));
    const QPoint gap((box.left() + 5 * sx), (box.top() + 3 * sy));
    // The alpha limits of 200 and 60 leave room for softened edges while still telling ink from
    // background.
    EXPECT_GT(qAlpha(image.pixel(bar)), 200);
    EXPECT_LT(qAlpha(image.pixel(gap)), 60);
    // At its native size one path unit is one point, so the cross can be checked without any
    // scaling or painting.
    const QPainterPath path = playlistRemovePath(QSizeF(18, 16));
    EXPECT_TRUE(path.contains(QPointF(14, 12))) << "the cross's centre (17, 18) shifted by (-3, -6)";
  }
}

TEST(LibraryHeaderView, TheNarrowHeaderReportsItsHiddenTabsAfterTheFrame) {
  // 424 lies one pixel below the width at which the tabs fit, and 1000 lies well above it.
  for (int width : {424, 1000}) {
    auto window = themedWindow(true, QSize(width, 60));
    SearchTextController text;
    auto* field = new AdaptiveSearchField({.controller = &text, .width = 220});
    std::vector<bool> reports;
    LibraryHeaderInputs in;
    in.searchField = field;
    in.tabIndex = 0;
    in.onSelectTab = [](int) {};
    in.onNewItem = [] {};
    in.newItemLabel = u"New song"_qs;
    in.sortLabel = u"Title"_qs;
    in.onTabSwitcherHiddenByWidth = [&](bool hidden) { reports.push_back(hidden); };
    auto* header = new LibraryHeader(std::move(in), window.get());
    (new QVBoxLayout(window.get()))->addWidget(header);
    // Default layout margins would make the header narrower than the window, and the 425 threshold
    // would no longer match the window's width.
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
    // Calling back() on an empty vector is undefined, so a missing report must end the test here.
    ASSERT_FALSE(reports.empty());
    // The last report is the one compared, because the header may report more than once while it
    // is being laid out.
    EXPECT_EQ(reports.back(), width < 425) << width;
    EXPECT_EQ(header->shown(u"library-tabs"_qs) != nullptr, width >= 425);
    EXPECT_EQ(header->shown(u"library-add"_qs) != nullptr, width >= 425) << "a compact row has no add button";
    writeTestImage(window->grab().toImage(), u"screens/browser", u"header-alone-%1-dark"_qs.arg(width));
  }
}

TEST(MultiSelectionActionsView, EachSlotAddsItsButtonInTheRowOrder) {
  auto window = themedWindow(false, QSize(300, 60));
  struct Case {
    int shown;
    bool tag;
    QStringList keys;
  };
  // The tag button takes a place when four slots are offered and a tag action exists. With three
  // slots it gives way to select-all and clear, and with four slots but no tag action the row
  // still holds three buttons.
  const Case cases[] = {
      {1, true, {u"selection-delete"_qs}},
      {2, true, {u"selection-delete"_qs, u"selection-all"_qs}},
      {3, true, {u"selection-delete"_qs, u"selection-all"_qs, u"selection-clear"_qs}},
      {4, true, {u"selection-delete"_qs, u"selection-tag"_qs, u"selection-all"_qs, u"selection-clear"_qs}},
      {4, false, {u"selection-delete"_qs, u"selection-all"_qs, u"selection-clear"_qs}},
  };
  for (const Case& c : cases) {
    MultiSelectionActionsInputs in;
    in.count = 3;
    in.shown = c.shown;
    if (c.tag) in.onTag = [] {};
    MultiSelectionActions actions(in, window.get());
    QStringList keys;
    // Walking the layout's items checks the order of the buttons as well as their presence, which
    // a lookup by name would not.
    for (int i = 0; i < actions.layout()->count(); ++i) keys << actions.layout()->itemAt(i)->widget()->objectName();
    EXPECT_EQ(keys, c.keys) << c.shown << c.tag;
  }
  // The reserves are the widths of the label with and without its word, measured for a count of 3.
  // One pixel less than the full reserve is enough to fall back to the bare number.
  const SelectionReserves reserves = MultiSelectionActions::reservesFor(window.get(), 3);
  EXPECT_GT(reserves.full, reserves.countOnly);
  EXPECT_EQ(MultiSelectionActions::labelFor(3, reserves, reserves.full), u"3 selected"_qs);
  EXPECT_EQ(MultiSelectionActions::labelFor(3, reserves, reserves.full - 1), u"3"_qs);
}

TEST(LibraryHeaderView, CompactAndTightRowsWithABandChip) {
  // 760: compact (the full row needs 713 + 44 + 76); 560: tight.
  for (bool dark : {false, true}) {
    // The full row needs 713 + 44 + 76 = 833, so 1000 keeps the sort button while 760 and 560 lose
    // it. The band chip has to survive at each of the three widths.
    for (int width : {1000, 760, 560}) {
      auto window = themedWindow(dark, QSize(width, 60));
      SearchTextController text;
      auto* field = new AdaptiveSearchField({.controller = &text, .width = 220});
      LibraryHeaderInputs in;
      in.searchField = field;
      in.tabIndex = 1;
      in.onSelectTab = [](int) {};
      in.onNewItem = [] {};
      in.newItemLabel = u"New setlist"_qs;
      in.sortLabel = u"Recent"_qs;
      in.bandChip = BandChipData{.bandName = u"The Late Shift"_qs};
      auto* header = new LibraryHeader(std::move(in), window.get());
      (new QVBoxLayout(window.get()))->addWidget(header);
      window->layout()->setContentsMargins(0, 0, 0, 0);
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      drainEvents();
      EXPECT_NE(header->shown(u"library-band"_qs), nullptr);
      EXPECT_EQ(header->shown(u"library-sort"_qs) != nullptr, width == 1000) << width;
      writeTestImage(window->grab().toImage(), u"screens/browser",
                     u"header-chip-%1-%2"_qs.arg(width).arg(dark ? u"dark"_qs : u"light"_qs));
    }
  }
}

// New inputs that build the same children (a keystroke's) keep the views,
// and their buttons run the callbacks given last; a changed label builds
// them anew.
TEST(LibraryHeaderView, TheSameInputsAgainKeepTheViewsAndTheirButtonsRunTheNewestCallbacks) {
  auto window = themedWindow(false, QSize(1000, 60));
  SearchTextController text;
  auto* field = new AdaptiveSearchField({.controller = &text, .width = 220});
  QStringList ran;
  // Each set of callbacks keeps its own copy of the name, so an entry in the log tells which set
  // of inputs a click reached. The search field is the same object in each set.
  auto inputs = [&](const QString& name, const QString& sortLabel) {
    LibraryHeaderInputs in;
    in.searchField = field;
    in.onNewItem = [&ran, name] { ran << u"new "_qs + name; };
    in.onCycleSort = [&ran, name] { ran << u"sort "_qs + name; };
    in.sortLabel = sortLabel;
    in.backTitle = u"Trash"_qs;
    in.onBack = [&ran, name] { ran << u"back "_qs + name; };
    return in;
  };
  auto* header = new LibraryHeader(inputs(u"first"_qs, u"Title"_qs), window.get());
  (new QVBoxLayout(window.get()))->addWidget(header);
  window->layout()->setContentsMargins(0, 0, 0, 0);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  drainEvents();
  // A QPointer turns null when its widget is destroyed, which lets the test tell a kept button
  // from a rebuilt one without touching a dead object.
  QPointer<QWidget> add = header->shown(u"library-add"_qs);
  QPointer<QWidget> sort = header->shown(u"library-sort"_qs);
  QPointer<QWidget> back = header->shown(u"library-back"_qs);
  ASSERT_TRUE(add && sort && back);

  header->setInputs(inputs(u"second"_qs, u"Title"_qs));
  drainEvents();
  EXPECT_EQ(header->shown(u"library-add"_qs), add.data());
  EXPECT_EQ(header->shown(u"library-sort"_qs), sort.data());
  EXPECT_EQ(header->shown(u"library-back"_qs), back.data());
  // The widgets date from the first inputs, so callbacks fixed at construction would log "first"
  // here instead of "second".
  for (QWidget* button : {add.data(), sort.data(), back.data()})
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_EQ(ran, QStringList({u"new second"_qs, u"sort second"_qs, u"back second"_qs}));

  // A new sort label changes what the sort button shows, so this time the old button is replaced
  // and has to be looked up again.
  header->setInputs(inputs(u"third"_qs, u"Artist"_qs));
  drainEvents();
  EXPECT_TRUE(sort.isNull()) << "the old sort button is gone";
  auto* sortNow = qobject_cast<QAbstractButton*>(header->shown(u"library-sort"_qs));
  ASSERT_NE(sortNow, nullptr);
  EXPECT_EQ(sortNow->text(), u"Artist"_qs);
}

// The right end holds, from the right, the window controls, the update
// indicator while a newer version is known, then sort and add; the drag
// area takes the gap after the search field. Dark themes draw the pane
// hairline, light ones do not.
TEST(LibraryHeaderView, TrailingPartsDragAreaAndHairline) {
  test::FakeDownloadSite site;
  site.publish(u"2.4.0"_qs);
  // The controller is one shared instance, so what an earlier test found out is dropped before the
  // check and again at the end of this test.
  UpdateCheckController::resetForTesting();
  test::runTask(
      UpdateCheckController::instance().checkOnce(u"2.3.0"_qs, std::make_shared<InMemorySettingsRepository>(),
                                                  ManifestClient{.manifestUrl = site.baseUrl() + u"/latest.json"_qs}));
  // The site offers 2.4.0 to a running 2.3.0. Without a known newer version there would be no
  // indicator to measure below.
  ASSERT_TRUE(UpdateCheckController::instance().latestVersion().has_value());
  for (bool dark : {false, true}) {
    auto window = themedWindow(dark, QSize(1000, 60));
    SearchTextController text;
    LibraryHeaderInputs in;
    in.searchField = new AdaptiveSearchField({.controller = &text, .width = 220});
    in.onNewItem = [] {};
    in.sortLabel = u"Title"_qs;
    auto* header = new LibraryHeader(std::move(in), window.get());
    (new QVBoxLayout(window.get()))->addWidget(header);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
    QWidget* controls = header->shown(u"library-window-controls"_qs);
    QWidget* update = header->shown(u"library-update"_qs);
    QWidget* sort = header->shown(u"library-sort"_qs);
    QWidget* add = header->shown(u"library-add"_qs);
    QWidget* drag = header->shown(u"library-drag-area"_qs);
    ASSERT_TRUE(controls && update && sort && add && drag);
    // QRect::right() is x + width - 1, so a part touching the edge of a 1000 wide window ends at
    // 999. The + 1 in the lines below turns that into the next part's x, which means the parts
    // touch without a gap.
    EXPECT_EQ(controls->geometry().right(), 999);
    EXPECT_EQ(update->geometry().right() + 1, controls->x());
    EXPECT_EQ(update->width(), 48);
    EXPECT_EQ(sort->geometry().right() + 1, update->x());
    EXPECT_EQ(add->geometry().right() + 1, sort->x());
    EXPECT_EQ(drag->x(), header->inputs().searchField->geometry().right() + 1);
    EXPECT_EQ(drag->geometry().right() + 1, add->x());
    const QImage image = window->grab().toImage();
    const QColor surface = themeForPainting(header).scheme.surface;
    // Samples the header's bottom row of pixels, where the hairline would be: it must differ from
    // the surface colour in the dark theme and equal it in the light one.
    EXPECT_EQ(image.pixelColor(500, header->geometry().bottom()) != surface, dark);
    writeTestImage(image, u"screens/browser", u"header-trailing-%1"_qs.arg(dark ? u"dark"_qs : u"light"_qs));
  }
  UpdateCheckController::resetForTesting();
}

}  // namespace
}  // namespace qv
