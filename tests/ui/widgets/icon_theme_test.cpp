// The icon convention: the nearest scope's size and colour, the theme's icon
// look below it, nothing without either; buttons hand their foreground down.
#include "ui/theme/icon_theme.h"

#include "support/test_image.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace {

// Counts the scope change events it gets and passes them on, so a test can see how often a reader
// was told.
class Probe : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) ++changes;
    return QWidget::event(e);
  }
};

}  // namespace

TEST(IconTheme, NearestScopePerFieldThenTheThemeThenNothing) {
  QWidget lone;
  EXPECT_EQ(iconThemeOf(&lone), IconTheme{});

  QWidget root;
  const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  new ThemeScope(&root, theme);
  auto* plain = new Probe(&root);
  EXPECT_EQ(iconThemeOf(plain), (IconTheme{20, theme.scheme.onSurfaceVariant}));

  // Each scope sets one field, the outer one size 18 and the inner one red. A field left empty is
  // looked up further out, so the icon gets both. iconThemeAbove(button) skips the button's own
  // scope and so finds the theme's colour, not red.
  auto* sized = new QWidget(&root);
  new IconThemeScope(sized, {18, std::nullopt});
  auto* button = new QWidget(sized);
  auto* colored = new IconThemeScope(button, {std::nullopt, Qt::red});
  auto* icon = new Probe(button);
  EXPECT_EQ(iconThemeOf(icon), (IconTheme{18, QColor(Qt::red)})) << "size from the outer scope, colour the inner";
  EXPECT_EQ(iconThemeAbove(button), (IconTheme{18, theme.scheme.onSurfaceVariant}));

  colored->setIconTheme({std::nullopt, Qt::blue});
  EXPECT_EQ(icon->changes, 1) << "the reader depends on the scope";
  colored->setIconTheme({std::nullopt, Qt::blue});
  EXPECT_EQ(icon->changes, 1) << "an equal theme tells nobody";
  EXPECT_EQ(iconThemeOf(icon).color, QColor(Qt::blue));
}

TEST(IconTheme, ButtonsPassTheirForegroundToTheirIcons) {
  QWidget window;
  window.setFont(testFont(14));
  const AppTheme theme = buildAppTheme(AppThemeChoice::backstage);
  new ThemeScope(&window, theme);
  auto* row = new QHBoxLayout(&window);
  auto* given = new IconButton(ViewIcon::add, 20, 4, theme.scheme.primary);
  auto* inherited = new IconButton(ViewIcon::removeCircleOutline, 20, 4);
  auto* disabled = new IconButton(ViewIcon::addCircleOutline, 20, 4, theme.scheme.error);
  disabled->setEnabled(false);
  auto* loose = new IconView(ViewIcon::block);
  // The widgets were made without a parent. Adding them to the row puts them under the window,
  // where its theme can be found.
  for (QWidget* w : std::initializer_list<QWidget*>{given, inherited, disabled, loose}) row->addWidget(w);
  window.show();

  EXPECT_EQ(given->iconView()->resolvedColor(), theme.scheme.primary);
  EXPECT_EQ(given->iconView()->resolvedSize(), 20);
  EXPECT_EQ(inherited->iconView()->resolvedColor(), theme.scheme.onSurfaceVariant);
  // A disabled button fades its icon to 0.38 opacity, even when it was given a colour; just the
  // opacity is compared here.
  EXPECT_NEAR(disabled->iconView()->resolvedColor().alphaF(), 0.38, 0.001);
  EXPECT_EQ(loose->resolvedSize(), 20) << "the theme's icon look";
  // The icon's 20 plus 4 of padding on both sides.
  EXPECT_EQ(given->sizeHint(), QSize(28, 28));

  int clicks = 0;
  QObject::connect(given, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  // Key events are taken as presses of the focused button; Return, Space and the mouse give one
  // click each.
  given->setFocus(Qt::TabFocusReason);
  QTest::keyClick(given, Qt::Key_Return);
  QTest::keyClick(given, Qt::Key_Space);
  QTest::mouseClick(given, Qt::LeftButton);
  EXPECT_EQ(clicks, 3);

  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(theme.pageBackground);
  window.render(&image);
  writeTestImage(image, u"ui", u"icon_buttons");
  // The middle of the plus, 12 of 24 in a 20 icon after 4 of padding.
  const QColor ink = image.pixelColor(given->mapTo(&window, QPoint(14, 14)));
  // Adds up the differences in red and blue and allows 12 in total, which leaves room for
  // smoothing at the edges of the strokes.
  EXPECT_LE(std::abs(ink.red() - theme.scheme.primary.red()) + std::abs(ink.blue() - theme.scheme.primary.blue()), 12)
      << "the plus is inked in the button's colour";
}
