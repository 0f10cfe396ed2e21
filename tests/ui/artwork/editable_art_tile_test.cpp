/*
 * Clicks, tabs and types on a 40 px artwork tile and checks which of its two optional actions
 * runs. The fixture builds the tile in a themed window and passes a callback only for the actions
 * a test asks for; each callback raises a counter, so the counters tell what a click reached.
 * Without a callback the matching badge is missing, and without the change action the artwork
 * itself ignores clicks.
 */
#include "ui/artwork/editable_art_tile.h"

#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class EditableArtTileTest : public testing::Test {
 protected:
  void SetUp() override {
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    window.resize(200, 120);
  }
  EditableArtTile* tile(bool change, bool remove) {
    // The std::function casts give both arms of ?: one type, which a capturing lambda and nullptr
    // lack; an action left out becomes an empty function.
    auto* t = new EditableArtTile(40, new GeneratedArt(u"Amazing Grace|Traditional"_s, 40), u"Set artwork"_s,
                                  u"Remove artwork"_s, change ? std::function<void()>([this] { ++changes; }) : nullptr,
                                  remove ? std::function<void()>([this] { ++removes; }) : nullptr, &window);
    t->move(20, 20);
    window.show();
    drainEvents();
    return t;
  }

  QWidget window;
  int changes = 0;
  int removes = 0;
};

TEST_F(EditableArtTileTest, WithoutActionsItIsTheArtworkAlone) {
  EditableArtTile* t = tile(false, false);
  EXPECT_FALSE(t->editBadge());
  EXPECT_FALSE(t->removeBadge());
  EXPECT_EQ(t->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(ShortcutTooltip::of(t));
  // The middle of the tile, clear of the corners where the badges sit.
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(changes + removes, 0);
}

TEST_F(EditableArtTileTest, WithOnlyRemoveOnlyTheBadgeTakesAClick) {
  EditableArtTile* t = tile(false, true);
  EXPECT_FALSE(t->editBadge());
  ASSERT_TRUE(t->removeBadge());
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(changes + removes, 0);
  QTest::mouseClick(t->removeBadge(), Qt::LeftButton, {}, QPoint(9, 9));
  EXPECT_EQ(removes, 1);
  EXPECT_EQ(ShortcutTooltip::of(t->removeBadge())->data().message, u"Remove artwork"_s);
}

TEST_F(EditableArtTileTest, TheBadgesReachBeyondTheCornersWhileTheTileKeepsItsSize) {
  EditableArtTile* t = tile(true, true);
  EXPECT_EQ(t->geometry(), QRect(20, 20, 40, 40));
  ASSERT_TRUE(t->editBadge() && t->removeBadge());
  // QRect::bottomRight() is the last pixel inside, hence the added (1, 1). The tile ends at 20 +
  // 40 = 60 and the badge 6 px further, at 66, in the window's coordinates.
  EXPECT_EQ(t->editBadge()->geometry().bottomRight() + QPoint(1, 1), QPoint(66, 66));
  EXPECT_EQ(t->removeBadge()->geometry().topLeft() + QPoint(t->removeBadge()->width(), 0), QPoint(66, 14));
  EXPECT_TRUE(t->editBadge()->isVisible());
  t->move(60, 30);
  // The badges follow the tile: 60 + 40 + 6 = 106 and 30 - 6 = 24.
  EXPECT_EQ(t->removeBadge()->geometry().topLeft() + QPoint(t->removeBadge()->width(), 0), QPoint(106, 24));

  QVBoxLayout layout;
  layout.addWidget(t);
  // The layout sees the tile's 40 px and its own margins; the badges' 6 px overhang must not
  // count.
  EXPECT_EQ(layout.sizeHint(),
            QSize(40, 40) + QSize(layout.contentsMargins().left() + layout.contentsMargins().right(),
                                  layout.contentsMargins().top() + layout.contentsMargins().bottom()));
  layout.removeWidget(t);
}

TEST_F(EditableArtTileTest, TabShowsTheRingAndEnterOrSpaceChange) {
  // Created before the tile because Qt's default tab order is the order of creation, so Tab leads
  // from here to the tile.
  auto* before = new QLineEdit(&window);
  before->move(100, 80);
  EditableArtTile* t = tile(true, true);
  EXPECT_EQ(ShortcutTooltip::of(t)->data().message, u"Set artwork"_s);
  window.activateWindow();
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(t->hasFocus());
  EXPECT_TRUE(t->isFocused());
  EXPECT_TRUE(t->focusRing()->isFocused());
  EXPECT_EQ(t->focusRing()->cornerRadius(), 8);
  pumpFor(std::chrono::milliseconds(200));
  writeTestImage(window.grab(QRect(0, 0, 90, 90)).toImage(), u"artwork", u"editable_tile_focused");

  QTest::keyClick(t, Qt::Key_Return);
  QTest::keyClick(t, Qt::Key_Space);
  EXPECT_EQ(changes, 2);
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(changes, 3);

  before->setFocus();
  EXPECT_FALSE(t->isFocused());
  EXPECT_FALSE(t->focusRing()->isFocused());
}

}  // namespace
