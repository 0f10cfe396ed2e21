// The rows, tiles, label and divider of the global menu and its top-bar
// button, each drawn on a themed window and written as an image.
#include "menu/global_menu_rows.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"

#include "global_menu_test_support.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/control_paint.h"
#include "ui/keyboard/key_caps.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace qv;
using namespace qv::global_menu_detail;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A glyph view a builder makes, named so that a test can find it.
QWidget* namedGlyph(const QString& name, const QColor& color) {
  auto* view = new IconView(ViewIcon::keyboard, kMenuGlyphSize, color);
  view->setObjectName(name);
  return view;
}

class MenuRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    theme = buildAppTheme(AppThemeChoice::backstage);
    new ThemeScope(window.get(), theme);
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    window->resize(360, 10);
  }
  void TearDown() override { GlobalMenuController::instance().resetForTesting(); }

  // Shows the window with what was added, at `width`.
  void show(int width = 360) {
    column->addStretch(1);
    window->resize(width, window->sizeHint().height());
    window->show();
    window->layout()->activate();
    QApplication::processEvents();
  }
  MenuRow* row(GlobalMenuItem item, bool highlighted = false) {
    auto* view = new MenuRow(
        std::move(item), GlobalMenuController::instance(), {}, [this] { ++taps; }, window.get());
    view->setHighlighted(highlighted);
    column->addWidget(view);
    return view;
  }
  MenuFooterItem* tile(GlobalMenuItem item, bool highlighted = false, int width = 90) {
    auto* view = new MenuFooterItem(
        std::move(item), {}, [this] { ++taps; }, window.get());
    view->setHighlighted(highlighted);
    view->setFixedWidth(width);
    column->addWidget(view);
    return view;
  }
  QImage grab() {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(theme.pageBackground);
    window->render(&image);
    return image;
  }
  QRect inWindow(QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint()), w->size()); }
  QColor pixelAt(QWidget* w, QPoint p) { return grab().pixelColor(w->mapTo(window.get(), p)); }
  // The colour of `color` over the page at `alpha`.
  QColor over(const QColor& color, qreal alpha) const { return layOver(color, alpha, theme.pageBackground); }
  static void expectNear(const QColor& got, const QColor& want, int tolerance = 2) {
    EXPECT_NEAR(got.red(), want.red(), tolerance) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.green(), want.green(), tolerance);
    EXPECT_NEAR(got.blue(), want.blue(), tolerance);
  }

  std::unique_ptr<QWidget> window;
  AppTheme theme;
  QVBoxLayout* column = nullptr;
  int taps = 0;
};

TEST_F(MenuRowsTest, Row_Geometry_GlyphLabelValueAndCapsInOrder) {
  MenuRow* plain = row(menuItem(u"Edit song"_s, [](GlobalMenuItem& i) {
    i.icon = ViewIcon::editOutlined;
    i.keysLabel = u"E"_s;
  }));
  MenuRow* valued = row(menuItem(u"Columns"_s, [](GlobalMenuItem& i) {
    i.icon = ViewIcon::unfoldMore;
    i.keysLabel = u"Ctrl+K"_s;
    i.valueText = u"3"_s;
  }));
  MenuRow* longRow =
      row(menuItem(u"A label far too long to fit beside its value in a narrow menu row"_s, [](GlobalMenuItem& i) {
        i.keysLabel = u"F5"_s;
        i.valueText = u"Auto"_s;
      }));
  show();
  writeTestImage(grab(), u"menu", u"row_layout");

  EXPECT_EQ(plain->height(), kMenuRowHeight);
  EXPECT_EQ(plain->glyphBox()->geometry(), QRect(kMenuRowPadding, (kMenuRowHeight - 26) / 2, 26, 26));
  EXPECT_EQ(plain->label()->x(), kMenuRowPadding + 26 + kMenuRowGlyphGap);
  EXPECT_EQ(plain->label()->fontSize(), 13.5);
  EXPECT_EQ(plain->valueLabel(), nullptr);
  ASSERT_NE(plain->keyCaps(), nullptr);
  EXPECT_EQ(plain->keyCaps()->geometry().right(), plain->width() - kMenuRowPadding - 1);

  ASSERT_NE(valued->valueLabel(), nullptr);
  EXPECT_EQ(valued->valueLabel()->text(), u"3"_s);
  EXPECT_EQ(valued->valueLabel()->fontSize(), 13);
  expectNear(valued->valueLabel()->resolvedColor(), onSurfaceVariantOf(theme.scheme), 0);
  EXPECT_EQ(valued->valueLabel()->x(), valued->label()->geometry().right() + 1 + kMenuRowValueGap);
  EXPECT_LT(valued->valueLabel()->geometry().right(), valued->keyCaps()->x());

  // Only the label gives way, with an ellipsis.
  EXPECT_TRUE(longRow->label()->shownText().endsWith(QChar(0x2026))) << longRow->label()->shownText().toStdString();
  EXPECT_EQ(longRow->valueLabel()->shownText(), u"Auto"_s);
  EXPECT_TRUE(longRow->glyphBox()->showsChevron());  // no icon
}

TEST_F(MenuRowsTest, Row_Colours_HighlightAndDestructive) {
  struct Case {
    const char* name;
    bool destructive;
    bool highlighted;
    QColor glyph;
    QColor label;
  };
  const ColorScheme& s = theme.scheme;
  const std::vector<Case> cases{
      {"plain", false, false, onSurfaceVariantOf(s), s.onSurface},
      {"highlighted", false, true, s.primary, s.onSurface},
      {"destructive", true, false, s.error, s.error},
      {"destructive highlighted", true, true, s.error, s.error},
  };
  std::vector<MenuRow*> rows;
  for (const Case& c : cases) {
    rows.push_back(row(menuItem(QString::fromLatin1(c.name),
                                [&c](GlobalMenuItem& i) {
                                  i.destructive = c.destructive;
                                  i.icon = ViewIcon::cancel;
                                }),
                       c.highlighted));
  }
  show();
  writeTestImage(grab(), u"menu", u"row_colours");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expectNear(rows[i]->glyphColor(), cases[i].glyph, 0);
    expectNear(rows[i]->label()->resolvedColor(), cases[i].label, 0);
    auto* icon = qobject_cast<IconView*>(rows[i]->glyphBox()->glyph());
    ASSERT_NE(icon, nullptr);
    expectNear(icon->resolvedColor(), cases[i].glyph, 0);
    // The background, right of the label's text.
    const QColor background = pixelAt(rows[i], QPoint(rows[i]->width() - 4, 4));
    expectNear(background, cases[i].highlighted ? over(s.primary, kMenuHighlightAlpha) : theme.pageBackground);
  }
}

TEST_F(MenuRowsTest, Row_Choices_ShowTheCurrentOptionsGlyphAndLabel) {
  auto selected = std::make_shared<int>(1);
  ChoiceListConfig choices;
  for (const QString& name : {u"Above"_s, u"Inline"_s}) {
    ChoiceListOption option;
    option.label = name;
    option.iconBuilder = [name](qreal, const QColor& color) { return namedGlyph(u"glyph-"_s + name, color); };
    choices.options.push_back(option);
  }
  choices.selectedIndex = [selected] { return *selected; };
  MenuRow* view = row(menuItem(u"Chord position"_s, [&choices](GlobalMenuItem& i) {
    i.icon = ViewIcon::swapHoriz;
    i.iconBuilder = [](qreal, const QColor& color) { return namedGlyph(u"item-glyph"_s, color); };
    i.choices = choices;
  }));
  show();
  writeTestImage(grab(), u"menu", u"row_choices");
  EXPECT_EQ(view->glyphBox()->glyph()->objectName(), u"glyph-Inline"_s);
  EXPECT_EQ(view->valueLabel()->text(), u"Inline"_s);

  *selected = 0;
  view->refresh();
  EXPECT_EQ(view->glyphBox()->glyph()->objectName(), u"glyph-Above"_s);
  EXPECT_EQ(view->valueLabel()->text(), u"Above"_s);

  // Outside the options: the item's own builder stands in.
  *selected = 7;
  view->refresh();
  EXPECT_EQ(view->glyphBox()->glyph()->objectName(), u"item-glyph"_s);
}

TEST_F(MenuRowsTest, Row_StepperWithoutIncrement_PlusDisabledMinusWorks) {
  GlobalMenuController& controller = GlobalMenuController::instance();
  controller.bind(this->window.get(), u"Chart View"_s, [] { return std::vector<GlobalMenuItem>{}; }, {});
  controller.open();
  ASSERT_TRUE(controller.isOpen());
  auto value = std::make_shared<int>(2);
  auto increments = std::make_shared<int>(0);
  MenuStepperConfig stepper;
  stepper.valueLabel = [value] { return u"+%1"_s.arg(*value); };
  stepper.valueSamples = {u"-11"_s, u"+11"_s};
  stepper.onDecrement = [value] { --*value; };
  stepper.onIncrement = [increments] { ++*increments; };
  stepper.canIncrementWhen = [] { return false; };
  stepper.decrementTooltip = u"Transpose down"_s;
  stepper.incrementTooltip = u"Transpose up"_s;
  stepper.decrementKeysLabel = u"Shift -"_s;
  stepper.incrementKeysLabel = u"Shift +"_s;
  MenuRow* view = row(menuItem(u"Transpose"_s, [&stepper](GlobalMenuItem& i) {
    i.keysLabel = u"T"_s;
    i.section = MenuSection::view;
    i.stepper = stepper;
  }));
  show();
  writeTestImage(grab(), u"menu", u"row_stepper");

  ASSERT_NE(view->stepper(), nullptr);
  EXPECT_EQ(view->keyCaps(), nullptr);  // the stepper stands in for value and caps
  EXPECT_EQ(view->valueLabel(), nullptr);
  EXPECT_FALSE(view->stepper()->incrementButton()->isEnabled());
  EXPECT_TRUE(view->stepper()->decrementButton()->isEnabled());
  EXPECT_TRUE(view->stepper()->options().compact);
  EXPECT_EQ(view->stepper()->options().valueText, u"+2"_s);

  const int revision = controller.pinnedControlsRevision();
  QTest::mouseClick(view->stepper()->decrementButton(), Qt::LeftButton);
  EXPECT_EQ(*value, 1);
  EXPECT_EQ(controller.pinnedControlsRevision(), revision + 1);
  view->refresh();
  QApplication::processEvents();
  EXPECT_EQ(view->stepper()->options().valueText, u"+1"_s);
  // A click on a stepper row is no tap.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 19));
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(*increments, 0);
}

TEST_F(MenuRowsTest, Tile_CaptionTooltipBadgeAndColours) {
  struct Case {
    const char* name;
    GlobalMenuItem item;
    bool highlighted;
    QString caption;
    bool accent;
  };
  const std::vector<Case> cases{
      {"short label",
       menuItem(u"Open the trash"_s,
                [](GlobalMenuItem& i) {
                  i.shortLabel = u"Trash"_s;
                  i.icon = ViewIcon::cancel;
                }),
       false, u"Trash"_s, false},
      {"label, highlighted, no isOn", menuItem(u"Support"_s, [](GlobalMenuItem& i) { i.icon = ViewIcon::helpOutline; }),
       true, u"Support"_s, true},
      {"isOn false, highlighted",
       menuItem(u"Chords"_s,
                [](GlobalMenuItem& i) {
                  i.isOn = false;
                  i.icon = ViewIcon::keyboard;
                }),
       true, u"Chords"_s, false},
      {"isOn true",
       menuItem(u"Notes"_s,
                [](GlobalMenuItem& i) {
                  i.isOn = true;
                  i.icon = ViewIcon::pushPin;
                  i.badgeCount = 3;
                }),
       false, u"Notes"_s, true},
      {"destructive",
       menuItem(u"Delete"_s,
                [](GlobalMenuItem& i) {
                  i.destructive = true;
                  i.icon = ViewIcon::cancel;
                  i.badgeCount = 0;
                }),
       false, u"Delete"_s, false},
  };
  std::vector<MenuFooterItem*> tiles;
  for (const Case& c : cases) tiles.push_back(tile(c.item, c.highlighted));
  show();
  writeTestImage(grab(), u"menu", u"tiles");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    MenuFooterItem* t = tiles[i];
    EXPECT_EQ(t->caption()->text(), cases[i].caption);
    EXPECT_EQ(t->caption()->fontSize(), 10.5);
    EXPECT_GE(t->height(), kMenuTileMinHeight);
    const QColor want = cases[i].accent ? theme.accent() : onSurfaceVariantOf(theme.scheme);
    expectNear(t->contentColor(), want, 0);
    expectNear(t->caption()->resolvedColor(), want, 0);
    const QColor background = pixelAt(t, QPoint(2, 1));
    expectNear(background,
               cases[i].highlighted ? over(theme.scheme.primary, kMenuHighlightAlpha) : theme.pageBackground);
  }
  EXPECT_EQ(tiles[3]->glyphBox()->badgeText(), u"3"_s);
  EXPECT_EQ(tiles[4]->glyphBox()->badgeText(), QString());
  EXPECT_EQ(tiles[0]->glyphBox()->badgeText(), QString());
}

TEST_F(MenuRowsTest, Tile_LongLabelElidesAndCopyGlyphIsScaled) {
  MenuFooterItem* copy =
      tile(menuItem(u"Copy chart text to the clipboard"_s, [](GlobalMenuItem& i) { i.icon = ViewIcon::contentCopy; }),
           false, 70);
  MenuFooterItem* other = tile(menuItem(u"Keys"_s, [](GlobalMenuItem& i) { i.icon = ViewIcon::keyboard; }), false, 70);
  show();
  writeTestImage(grab(), u"menu", u"tile_copy_glyph");
  EXPECT_TRUE(copy->caption()->shownText().endsWith(QChar(0x2026))) << copy->caption()->shownText().toStdString();
  const QRect scaled = copy->glyphBox()->glyph()->geometry();
  EXPECT_EQ(scaled, QRectF(26.0 / 12, 26.0 / 12, 26 * 5.0 / 6, 26 * 5.0 / 6).toAlignedRect());
  EXPECT_EQ(other->glyphBox()->glyph()->geometry(), QRect(0, 0, 26, 26));
}

TEST_F(MenuRowsTest, Divider_ThirteenHighOneThickIndentedTwelve) {
  auto* divider = new MenuSectionDivider(window.get());
  column->addWidget(divider);
  show(200);
  const QImage image = grab();
  writeTestImage(image, u"menu", u"divider");
  EXPECT_EQ(divider->height(), kMenuDividerHeight);
  const QRect r = inWindow(divider);
  int lineRows = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    if (image.pixelColor(r.center().x(), y) != theme.pageBackground) ++lineRows;
  }
  EXPECT_EQ(lineRows, 1);
  const int y = r.top() + kMenuDividerHeight / 2;
  expectNear(image.pixelColor(r.left() + kMenuDividerIndent, y), outlineVariantOf(theme.scheme), 0);
  EXPECT_EQ(image.pixelColor(r.left() + kMenuDividerIndent - 1, y), theme.pageBackground);
  EXPECT_EQ(image.pixelColor(r.right() - kMenuDividerIndent + 1, y), theme.pageBackground);
}

TEST_F(MenuRowsTest, Markup_BandNameShowsLiterally) {
  const QString name = u"<b>x</b>"_s;
  MenuRow* r = row(menuItem(u"Band Hub - "_s + name, [](GlobalMenuItem& i) { i.keysLabel = u"Ctrl+B"_s; }));
  MenuFooterItem* t = tile(menuItem(u"Band Hub - "_s + name, [&name](GlobalMenuItem& i) {
    i.shortLabel = name;
    i.keysLabel = u"Ctrl+B"_s;
  }));
  show();
  writeTestImage(grab(), u"menu", u"markup_literal");
  EXPECT_EQ(r->label()->shownText(), u"Band Hub - <b>x</b>"_s);
  EXPECT_EQ(t->caption()->shownText(), name);
  ShortcutTooltip* tooltip = ShortcutTooltip::of(t);
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, u"Band Hub - <b>x</b>"_s);
  EXPECT_EQ(tooltip->data().shortcut, u"Ctrl+B"_s);
  EXPECT_TRUE(tooltip->data().placedBelow);
  EXPECT_TRUE(t->toolTip().isEmpty());  // never QToolTip, which reads markup
  EXPECT_TRUE(r->toolTip().isEmpty());
}

TEST_F(MenuRowsTest, RowAndTile_HoverAndClick) {
  int rowHovers = 0;
  int tileHovers = 0;
  auto* r = new MenuRow(
      menuItem(u"Row"_s), GlobalMenuController::instance(), [&rowHovers] { ++rowHovers; }, [this] { ++taps; },
      window.get());
  auto* t = new MenuFooterItem(
      menuItem(u"Tile"_s), [&tileHovers] { ++tileHovers; }, [this] { ++taps; }, window.get());
  column->addWidget(r);
  column->addWidget(t);
  show();
  for (QWidget* view : {static_cast<QWidget*>(r), static_cast<QWidget*>(t)}) {
    QEnterEvent enter(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), view->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(view, &enter);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
  }
  EXPECT_GE(rowHovers, 1);
  EXPECT_GE(tileHovers, 1);
  EXPECT_EQ(taps, 2);
}

// The settings the tour reads at its start: nothing stored.
class NoSettings final : public SettingsRepository {
 public:
  QCoro::Task<std::optional<QString>> get(QString) const override { co_return std::nullopt; }
  QCoro::Task<> set(QString, QString) const override { co_return; }
  QCoro::Task<SettingsMap> getMany(QStringList) const override { co_return SettingsMap{}; }
  QCoro::Task<> setAll(SettingsMap) const override { co_return; }
};

class MenuButtonTest : public MenuRowsTest {
 protected:
  void TearDown() override {
    FirstRunCoachTour::instance().resetForTesting();
    MenuRowsTest::TearDown();
  }
  // GIVEN the tour running at stop `number` (1-based).
  static void givenTourAtStop(int number) {
    FirstRunCoachTour& tour = FirstRunCoachTour::instance();
    runTask(tour.maybeStart(std::make_shared<NoSettings>()));
    for (int i = 1; i < number; ++i) tour.notifyAdvance(coachMarkStops()[static_cast<std::size_t>(i - 1)].id);
    ASSERT_EQ(tour.stopNumber(), number);
  }
  GlobalMenuButton* button() {
    auto* b = new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance(), window.get());
    column->addWidget(b, 0, Qt::AlignLeft);
    return b;
  }
  static void bindMenu(QObject* owner) {
    GlobalMenuController::instance().bind(owner, u"Songs"_s, [] { return std::vector<GlobalMenuItem>{}; }, {});
  }
};

TEST_F(MenuButtonTest, Button_KeyTooltipAndCoachTarget) {
  GlobalMenuButton* b = button();
  show(120);
  writeTestImage(grab(), u"menu", u"menu_button");
  EXPECT_EQ(b->button()->objectName(), u"global-menu-button"_s);
  EXPECT_EQ(window->findChild<QWidget*>(u"global-menu-button"_s), b->button());
  ShortcutTooltip* tooltip = ShortcutTooltip::of(b->button());
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, u"Menu"_s);
  EXPECT_EQ(tooltip->data().shortcut, u"F2 or `"_s);
  EXPECT_TRUE(tooltip->data().placedBelow);
  auto* target = qobject_cast<CoachMarkTarget*>(b->button()->parentWidget());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->stopId(), CoachMarkStopId::appMenu);
  EXPECT_EQ(b->button()->size(), QSize(kTopNavIconButtonStyle.size, kTopNavIconButtonStyle.size));
}

TEST_F(MenuButtonTest, Press_AtAppMenuStop_AdvancesTourThenOpens) {
  GlobalMenuButton* b = button();
  show(120);
  bindMenu(this->window.get());
  givenTourAtStop(4);
  ASSERT_EQ(FirstRunCoachTour::instance().liveStopId(), CoachMarkStopId::appMenu);
  QTest::mouseClick(b->button(), Qt::LeftButton);
  EXPECT_FALSE(FirstRunCoachTour::instance().isRunning());  // the last stop: finished
  EXPECT_TRUE(GlobalMenuController::instance().isOpen());
}

TEST_F(MenuButtonTest, Press_AtAnotherStop_LeavesTourAndOpens) {
  GlobalMenuButton* b = button();
  show(120);
  bindMenu(this->window.get());
  givenTourAtStop(2);
  QTest::mouseClick(b->button(), Qt::LeftButton);
  EXPECT_EQ(FirstRunCoachTour::instance().stopNumber(), 2);
  EXPECT_TRUE(GlobalMenuController::instance().isOpen());
}

}  // namespace
