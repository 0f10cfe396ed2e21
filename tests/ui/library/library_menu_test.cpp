/*
 * Opens the library's popup menus from a tile button, a tile's secondary click, a row's overflow
 * button and direct calls, and checks where they appear and what a choice does. Each test builds
 * its widgets in a themed 360 by 300 window and then shows it. The menu surface and its rows are
 * found by object name and accessible name, as a child of the window. Choices and closings are
 * written to local variables, and the event queue is drained before they are read.
 */
#include "ui/library/library_popup_menu.h"
#include "ui/library/library_tile.h"
#include "ui/library/library_tile_buttons.h"

#include "fakes/in_memory_preferences_store.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "settings/shared_preferences.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QPointer>
#include <QTest>

namespace qv {
namespace {

using test::drainEvents;
using test::testFont;
using test::writeTestImage;

class LibraryMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    setSharedPreferencesStore(std::make_shared<test::InMemoryPreferencesStore>());
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::warmUp));
    window->setFont(testFont(14));
    window->resize(360, 300);
    window->setAutoFillBackground(true);
  }
  // Called by each test after its widgets are in place, as children added to a window already
  // shown would stay hidden. It waits for the window to be exposed, so that geometry and clicks
  // are real.
  void show() {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
  }
  // All rows share one object name, so the accessible name tells them apart. Gives null when no
  // row has the label.
  QWidget* rowNamed(QWidget* surface, const QString& label) {
    for (QWidget* row : surface->findChildren<QWidget*>(u"library-popup-row"_qs)) {
      if (row->accessibleName() == label) return row;
    }
    return nullptr;
  }
  // Draining lets closing and choosing finish if the click only queued them.
  void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    drainEvents();
  }

  std::unique_ptr<QWidget> window;
};

// The trash tile's menu: a dimmed title row that chooses nothing, then its
// two actions; a choice closes the menu before it runs.
TEST_F(LibraryMenus, TileMenuButtonOpensItsEntriesAndRunsAChoiceAfterClosing) {
  std::vector<QString> ran;
  // Becomes null when the surface is deleted, so the callback below can ask about it at any time.
  // A menu that is hidden and one that is gone both count as closed.
  QPointer<QWidget> openSurface;
  auto* button = new LibraryTileMenuButton(
      {.label = u"Item actions"_qs,
       .keysLabel = u"Shift+F10"_qs,
       .itemBuilder =
           [&] {
             return std::vector<LibraryMenuEntry>{
                 {.label = u"Wonderwall — Oasis"_qs, .enabled = false},
                 {.label = u"Restore"_qs,
                  .keysLabel = u"Enter"_qs,
                  .onChosen =
                      [&] { ran.push_back(openSurface && openSurface->isVisible() ? u"open"_qs : u"closed"_qs); }},
                 {.label = u"Delete forever"_qs, .keysLabel = u"Delete"_qs},
             };
           },
       .key = u"trash-item-menu"_qs},
      window.get());
  // The button covers x 300 to 343 of a window 360 wide, too near the edge for a menu that starts
  // at its left side.
  button->move(300, 12);
  show();
  EXPECT_EQ(button->objectName(), u"trash-item-menu"_qs);
  EXPECT_EQ(button->size(), QSize(44, 44));
  EXPECT_TRUE(button->toolTip().startsWith(u"Item actions"_qs));

  click(button);
  QWidget* surface = window->findChild<QWidget*>(u"library-popup-menu"_qs);
  ASSERT_NE(surface, nullptr);
  openSurface = surface;
  EXPECT_TRUE(button->isDown());
  // Opened below the button and pushed left to stay inside the window.
  EXPECT_EQ(surface->geometry().top(), button->geometry().bottom() + 1);
  // QRect counts the last pixel inside, so the right edge may be 359 at most. In the same way the
  // button's bottom is 55 and the menu starts at 56.
  EXPECT_LE(surface->geometry().right(), window->width() - 1);
  EXPECT_EQ(rowNamed(surface, u"Restore"_qs)->height(), 48);
  writeTestImage(window->grab().toImage(), u"ui/library", u"tile_action_menu");

  // A click on the dimmed title neither runs anything nor closes the menu, so the next click can
  // use the same surface.
  click(rowNamed(surface, u"Wonderwall — Oasis"_qs));
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(openSurface && openSurface->isVisible());

  click(rowNamed(surface, u"Restore"_qs));
  EXPECT_EQ(ran, std::vector<QString>{u"closed"_qs});
  EXPECT_FALSE(openSurface && openSurface->isVisible());
  // The button looks pressed for as long as its menu is open, and closing has to release it.
  EXPECT_FALSE(button->isDown());
}

TEST_F(LibraryMenus, KeysMoveOverEnabledRowsAndEscapeClosesWithoutAChoice) {
  std::vector<QString> ran;
  bool closed = false;
  show();
  auto entry = [&](const QString& label, bool enabled) {
    // The label is copied into the callback because the parameter is gone by the time a row is
    // chosen.
    return LibraryMenuEntry{.label = label, .onChosen = [&ran, label] { ran.push_back(label); }, .enabled = enabled};
  };
  QWidget* surface = showLibraryPopupMenu(
      window.get(), window->mapToGlobal(QPoint(20, 20)),
      {entry(u"Title"_qs, false), entry(u"Open"_qs, true), entry(u"Delete"_qs, true)}, [&] { closed = true; });
  ASSERT_NE(surface, nullptr);
  drainEvents();
  // Down from no focus lands on the first enabled row; Up wraps to the last.
  QTest::keyClick(surface, Qt::Key_Down);
  EXPECT_TRUE(rowNamed(surface, u"Open"_qs)->hasFocus());
  QTest::keyClick(surface, Qt::Key_Up);
  EXPECT_TRUE(rowNamed(surface, u"Delete"_qs)->hasFocus());
  // Escape runs the closing callback but no entry's onChosen.
  QTest::keyClick(surface, Qt::Key_Escape);
  drainEvents();
  EXPECT_TRUE(closed);
  EXPECT_TRUE(ran.empty());

  QWidget* again = showLibraryPopupMenu(window.get(), window->mapToGlobal(QPoint(20, 20)),
                                        {entry(u"Title"_qs, false), entry(u"Open"_qs, true)});
  drainEvents();
  QTest::keyClick(again, Qt::Key_Down);
  // The key goes to the surface and not to the row, so the surface has to act for the row that has
  // the focus.
  QTest::keyClick(again, Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(ran, std::vector<QString>{u"Open"_qs});
}

// Near the bottom-right corner the menu moves left and opens upwards so it
// stays whole; a menu without entries opens nothing and is closed at once.
TEST_F(LibraryMenus, ActionMenuAtAPointStaysInsideTheWindow) {
  show();
  bool closed = false;
  // Only 10 px are left below this point, less than one row of 48.
  showLibraryTileActionMenu(window.get(), window->mapToGlobal(QPoint(350, 290)),
                            {{.label = u"Restore"_qs}, {.label = u"Delete forever"_qs}}, [&] { closed = true; });
  auto* surface = window->findChild<QWidget*>(u"library-popup-menu"_qs);
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(window->rect().contains(surface->geometry()));
  // The menu ends on the pixel row just above the point at y 290.
  EXPECT_EQ(surface->geometry().bottom(), 289);
  EXPECT_FALSE(closed);

  bool emptyClosed = false;
  // The closing callback runs inside the call, as nothing is drained before the check.
  showLibraryTileActionMenu(window.get(), window->mapToGlobal(QPoint(10, 10)), {}, [&] { emptyClosed = true; });
  EXPECT_TRUE(emptyClosed);
}

// A tile carries the menu button over its art, and a secondary click opens
// the same menu where the pointer is.
TEST_F(LibraryMenus, TileOpensTheSameMenuAtThePointer) {
  // Used by both the overlay button and the secondary click, so the two menus have the same
  // entries.
  auto entries = [] {
    return std::vector<LibraryMenuEntry>{{.label = u"Restore"_qs}, {.label = u"Delete forever"_qs}};
  };
  LibraryTileInputs in;
  in.art = new QWidget;
  in.art->setStyleSheet(u"background: #5a7fa8"_qs);
  in.art->setAttribute(Qt::WA_StyledBackground);
  in.width = 190;
  in.title = u"Wonderwall"_qs;
  in.subtitle = u"Oasis"_qs;
  in.overlayButtons = {new LibraryTileMenuButton({.label = u"Item actions"_qs, .itemBuilder = entries})};
  // Declared before it is built because onMenu needs the tile, while the tile is built from the
  // inputs that hold onMenu. The lambda captures the pointer by reference and sees the finished
  // tile at the first click.
  LibraryTile* tile = nullptr;
  in.onMenu = [&](QPoint global) { showLibraryTileActionMenu(tile, global, entries()); };
  tile = new LibraryTile(std::move(in), window.get());
  tile->move(10, 10);
  tile->resize(190, tile->sizeHint().height());
  show();
  ASSERT_TRUE(tile->showsOverlay());
  const QPoint at(40, 60);
  // Read back from the tile, since in has been moved from.
  QWidget* art = tile->inputs().art;
  QTest::mousePress(art, Qt::RightButton, {}, at);
  QTest::mouseRelease(art, Qt::RightButton, {}, at);
  drainEvents();
  auto* surface = window->findChild<QWidget*>(u"library-popup-menu"_qs);
  ASSERT_NE(surface, nullptr);
  // The point is in the art's coordinates, so it is mapped to the window before it is compared
  // with the corner of the menu.
  EXPECT_EQ(surface->pos(), art->mapTo(window.get(), at));
  EXPECT_NE(rowNamed(surface, u"Delete forever"_qs), nullptr);
  writeTestImage(window->grab().toImage(), u"ui/library", u"tile_menu_at_pointer");
}

// The button is typed by its values, and the callback gets the value of the chosen item, not its
// index or label. Locked is disabled by its third field, so clicking it adds nothing and leaves
// the menu open for Remove, which hands over 9.
TEST_F(LibraryMenus, RowOverflowButtonHandsOverTheChosenValue) {
  std::vector<int> chosen;
  auto* button = new RowOverflowMenuButton<int>(
      u"Break actions"_qs,
      [] {
        return std::vector<RowOverflowMenuItem<int>>{{7, u"Rename"_qs}, {9, u"Remove"_qs}, {11, u"Locked"_qs, false}};
      },
      [&](const int& value) { chosen.push_back(value); }, window.get());
  button->move(100, 40);
  show();
  EXPECT_EQ(button->size(), QSize(44, 44));
  EXPECT_EQ(button->toolTip(), u"Break actions"_qs);
  QWidget* surface = button->openMenu();
  ASSERT_NE(surface, nullptr);
  drainEvents();
  writeTestImage(window->grab().toImage(), u"ui/library", u"row_overflow_menu");
  click(rowNamed(surface, u"Locked"_qs));
  click(rowNamed(surface, u"Remove"_qs));
  EXPECT_EQ(chosen, std::vector<int>{9});
}

// This button may be much smaller than the 44 by 44 menu buttons, but it must keep at least 24 by
// 22 to stay easy to hit.
TEST_F(LibraryMenus, TileIconButtonIsCompactWithAShortcutTooltip) {
  int runs = 0;
  IconButton* button = libraryTileIconButton(
      ViewIcon::restartAlt, u"Restore"_qs, u"Enter"_qs, [&] { ++runs; }, window.get());
  show();
  EXPECT_GE(button->width(), 24);
  EXPECT_GE(button->height(), 22);
  EXPECT_EQ(button->iconView()->resolvedSize(), 15);
  // The label and the keys are held as separate fields of the tooltip, so each is checked by
  // itself.
  const auto spec = shortcutTooltipOf(button);
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->message, u"Restore"_qs);
  EXPECT_EQ(spec->shortcut, u"Enter"_qs);
  click(button);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace qv
