// The painted marks of the member views: the sort mark's three bars and the
// role option's states.

#include "screens/band_hub/members_fixture.h"
#include "support/test_image.h"
#include "ui/member_role_mark.h"
#include "ui/member_role_option.h"
#include "ui/sort_mark.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/icon_theme.h"
#include "ui/widgets/keyline_mark.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// How many pixels of row `y` are drawn, from the left edge on.
int drawnRun(const QImage& image, int y) {
  // The run ends at the first pixel whose alpha is 128 or less, so a row that is clear at the left
  // edge gives 0 even if something is drawn further right. Faint antialiased edge pixels are not
  // counted.
  int x = 0;
  while (x < image.width() && qAlpha(image.pixel(x, y)) > 128) ++x;
  return x;
}

TEST(SortMarkPaint, ThreeLeftAlignedBarsOfFullTwoThirdsAndOneThirdWidth) {
  QImage image(180, 150, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so the alpha that drawnRun reads means nothing until
  // the image is cleared.
  image.fill(Qt::transparent);
  {
    // The inner block destroys the painter, which ends painting before the pixels are read.
    QPainter painter(&image);
    paintSortBars(painter, image.size(), Qt::black);
  }
  // The three bars start at the left edge, with 180 as the full width: 180 * 2 / 3 = 120 for the
  // middle bar and 180 / 3 = 60 for the last. Rows 10, 75 and 140 each cross one bar.
  EXPECT_EQ(drawnRun(image, 10), 180);
  EXPECT_EQ(drawnRun(image, 40), 0) << "a gap between the bars";
  EXPECT_EQ(drawnRun(image, 75), 120);
  EXPECT_EQ(drawnRun(image, 140), 60);
}

class MemberMarksTest : public MembersTest {};

TEST_F(MemberMarksTest, TheSortMarkTakesTheKeylineFrameAndTheThemesColour) {
  auto* mark = new SortMark(26);
  show(mark);
  EXPECT_EQ(mark->size(), QSize(26, 26));
  // The icon theme's colour wins when it has one; otherwise the mark falls back to the scheme's
  // onSurface.
  EXPECT_EQ(mark->paintedColor(), iconThemeOf(mark).color.value_or(themeOf(mark).scheme.onSurface));
  // The drawing box is smaller or larger than the 26 pixel widget by the keyline factor, and its
  // width then follows from its height by the aspect. Both are compared with a tolerance because
  // they are fractional.
  const QRectF box = mark->frame()->drawingBox();
  EXPECT_NEAR(box.height(), 26 * kSortMarkKeyline, 0.01);
  EXPECT_NEAR(box.width() / box.height(), kSortMarkAspect, 0.01);
}

TEST_F(MemberMarksTest, RoleMarksUseTheAccentOrTheMutedColour) {
  auto* box = new QWidget;
  auto* manager = new MemberRoleMark(MemberRoleKind::manager, 20, box);
  auto* member = new MemberRoleMark(MemberRoleKind::member, 20, box);
  // The box has no layout, so the second mark is moved clear of the first, which is 20 wide.
  member->move(30, 0);
  show(box);
  EXPECT_EQ(manager->resolvedColor(), themeOf(box).accent());
  EXPECT_EQ(member->resolvedColor(), themeOf(box).scheme.onSurfaceVariant);
  QImage image(member->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The widget is rendered alone onto a transparent image, so the colour looked for below can't
  // come from the manager's mark.
  member->render(&image);
  EXPECT_TRUE(showsColor(image, themeOf(box).scheme.onSurfaceVariant, 40)) << "the person is drawn";
}

TEST_F(MemberMarksTest, ARoleOptionIsARadioUnlessReadOnly) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* editable = new MemberRoleOption({.value = u"member"_s,
                                         .kind = MemberRoleKind::member,
                                         .enabled = true,
                                         .label = u"Member"_s,
                                         .description = u"View songs and setlists"_s,
                                         .selected = true,
                                         .readOnly = false});
  auto* readOnly = new MemberRoleOption({.value = u"leader"_s,
                                         .kind = MemberRoleKind::manager,
                                         .enabled = false,
                                         .label = u"Manager"_s,
                                         .description = u"Runs the band"_s,
                                         .selected = false,
                                         .readOnly = true});
  column->addWidget(editable);
  column->addWidget(readOnly);
  show(box);
  EXPECT_TRUE(editable->isChecked());
  EXPECT_TRUE(editable->isEnabled());
  EXPECT_NE(editable->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(readOnly->focusPolicy(), Qt::NoFocus);
  // A read-only option is enabled only while it is selected. Here it starts unselected, and
  // setSelected(true) below turns both isEnabled() and isActive() on.
  EXPECT_FALSE(readOnly->isEnabled()) << "read-only and not selected";
  EXPECT_FALSE(readOnly->isActive());
  EXPECT_GE(editable->height(), kMemberRoleOptionBaseHeight - 8);
  readOnly->setSelected(true);
  EXPECT_TRUE(readOnly->isEnabled());
  EXPECT_TRUE(readOnly->isActive());
}

}  // namespace
}  // namespace qv::test
