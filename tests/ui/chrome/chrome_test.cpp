// The top bar, its buttons and the window controls over a fake window,
// under the application theme.
#include "ui/chrome/app_top_bar.h"
#include "ui/chrome/top_nav_buttons.h"
#include "ui/chrome/window_controls.h"
#include "ui/chrome/window_drag_area.h"
#include "ui/chrome/window_resize_edges.h"

#include "fakes/fake_window.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "ui/widgets/tooltip.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// A page of the window: a top bar over an empty body.
QWidget* pageWithBar(AppTopBar::Options options = {}) {
  // The page comes back without a parent; the Navigator it is given to places it in the window.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new AppTopBar(std::move(options)));
  // The stretch takes up the remaining height and keeps the bar at the top.
  column->addStretch(1);
  return page;
}

AppTopBar* barOf(QWidget* page) { return page->findChild<AppTopBar*>(); }

// Each test gets a fresh root with a theme, a navigator whose first page is `home`, and a message
// host. Buttons reach the window through the application-wide controller, which SetUp points at
// the fake, so tests read their effects from `window`.
class Chrome : public ::testing::Test {
 protected:
  void SetUp() override {
    setAppWindowController(&window);
    root.resize(900, 600);
    theme = new ThemeScope(&root, buildAppTheme(AppThemeChoice::backstage));
    home = pageWithBar();
    navigator = new Navigator(home, &root);
    // The navigator is in no layout, so it has to be given the root's size by hand.
    navigator->resize(root.size());
    messages = new MessageBarHost(&root);
    root.show();
  }
  // The controller is global and the fake belongs to the fixture, so the pointer is cleared before
  // the fake is destroyed.
  void TearDown() override { setAppWindowController(nullptr); }

  void settle() { drainEvents(); }
  // Delivers the event straight to `target`, without looking for the widget under the point. A
  // test that means an empty spot has to check for itself that no child lies there.
  void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    settle();
  }
  void dragFrom(QWidget* target, QPoint from) {
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move changes no button, so the event names none, while the held left button still shows in
    // the button state. That is what tells a drag from a hover.
    send(target, QEvent::MouseMove, from + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, from + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
  }
  const QColor& onSurface() const { return theme->theme().scheme.onSurface; }

  FakeWindow window;
  QWidget root;
  ThemeScope* theme = nullptr;
  QWidget* home = nullptr;
  Navigator* navigator = nullptr;
  MessageBarHost* messages = nullptr;
};

// Given 500, a pushed page's title gets 203 - 147 = 56 less than the home page's, the room for the
// leading button. Taking the same 353 off 300 would leave -53, and the result stops at 0.
TEST_F(Chrome, TitleWidthLeavesRoomForTheLeadingButtonOnlyOnPushedPages) {
  EXPECT_EQ(AppTopBar::titleWidthFor(barOf(home), 500), 203);
  QWidget* pushed = pageWithBar();
  navigator->push(pushed);
  settle();
  EXPECT_EQ(AppTopBar::titleWidthFor(barOf(pushed), 500), 147);
  EXPECT_EQ(AppTopBar::titleWidthFor(barOf(pushed), 300), 0);
}

// The back button is put there by the bar itself, since the pages give none. The test then follows
// it through a dialog, a refused leave, an allowed leave and an action of its own.
TEST_F(Chrome, TheDefaultBackButtonStandsOnPushedPagesAndGoesBack) {
  EXPECT_EQ(barOf(home)->leading(), nullptr);
  QWidget* pushed = pageWithBar();
  navigator->push(pushed);
  settle();
  auto* back = qobject_cast<TopNavBackButton*>(barOf(pushed)->leading());
  ASSERT_NE(back, nullptr);
  const ShortcutTooltipData& tip = ShortcutTooltip::of(back)->data();
  EXPECT_EQ(tip.message, u"Back"_s);
  EXPECT_EQ(tip.shortcut, u"Esc"_s);
  EXPECT_TRUE(tip.placedBelow);

  // A dialog over the page leaves its bar as it was, back button and title room.
  auto* dialog = new QWidget;
  navigator->pushDialog(dialog);
  settle();
  // The same button object must remain, not merely an equal one made anew.
  EXPECT_EQ(barOf(pushed)->leading(), back);
  EXPECT_FALSE(back->isHidden());
  EXPECT_EQ(AppTopBar::titleWidthFor(barOf(pushed), 500), 147);
  navigator->removeRoute(dialog);
  settle();

  // A page whose leave check keeps it: the message goes, the page stays.
  Navigator::setLeaveCheck(pushed, [] { return false; });
  messages->showMessage(u"Saved"_s);
  // The click clears the message before or regardless of the leave check: even when the check
  // refuses, the message is gone while both pages stay.
  back->click();
  EXPECT_EQ(messages->currentMessage(), QString());
  EXPECT_EQ(navigator->depth(), 2);

  Navigator::setLeaveCheck(pushed, [] { return true; });
  messages->showMessage(u"Saved"_s);
  back->click();
  EXPECT_EQ(messages->currentMessage(), QString());
  // The depth drops at once on the click; only the check of the home page's bar waits for the
  // events to settle.
  EXPECT_EQ(navigator->depth(), 1);
  settle();
  EXPECT_EQ(barOf(home)->leading(), nullptr);

  // A given action replaces going back.
  int pressed = 0;
  // This button stands in no navigator, so the count can only come from the given action.
  TopNavBackButton own([&] { ++pressed; });
  own.click();
  EXPECT_EQ(pressed, 1);
}

TEST_F(Chrome, WindowControlsAreADividerAndThreeCaptionButtonsOutOfTabReach) {
  auto* controls = barOf(home)->findChild<WindowControls*>();
  ASSERT_NE(controls, nullptr);
  // The width is the divider's 13 plus three buttons of 36, 13 + 108 = 121. Changing either size
  // has to change this number too.
  EXPECT_EQ(controls->width(), 121);
  EXPECT_EQ(controls->dividerColor(), withAlpha(onSurface(), 0.10));
  const auto buttons = controls->findChildren<CaptionButton*>();
  // The buttons are reached by index below, so a wrong count has to stop the test here.
  ASSERT_EQ(buttons.size(), 3);
  const QStringList labels{u"Minimize"_s, u"Maximize / restore"_s, u"Close"_s};
  // The first two share a faint tint of the theme's text colour; Close has a fixed opaque red that
  // does not follow the theme.
  const QColor hovers[] = {withAlpha(onSurface(), 0.08), withAlpha(onSurface(), 0.08), QColor::fromRgba(0xFFE81123)};
  int left = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->accessibleName(), labels[i]);
    EXPECT_EQ(HoverTooltip::of(buttons[i])->lines()[0].text, labels[i]);
    EXPECT_EQ(buttons[i]->size(), QSize(36, 32));
    EXPECT_EQ(buttons[i]->hoverColor(), hovers[i]) << labels[i].toStdString();
    EXPECT_GT(buttons[i]->x(), left);  // left to right, after the divider's 13 pixels
    left = buttons[i]->x();
  }
  EXPECT_EQ(buttons[0]->x(), 13);

  // Tab walks past them.
  auto* field = new QLineEdit;
  QWidget* pushed = pageWithBar({.actions = {field}});
  navigator->push(pushed);
  settle();
  field->setFocus();
  for (int i = 0; i < 10; ++i) {
    // The focus widget is read again in each round, so every Tab starts from where the last one
    // landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<CaptionButton*>(QApplication::focusWidget()), nullptr);
  }

  // These buttons belong to the home page's bar, now covered by the pushed page. click() does not
  // depend on the pointer, and the window they act on is the same.
  buttons[0]->click();
  settle();
  EXPECT_TRUE(window.minimized);
  buttons[1]->click();
  settle();
  EXPECT_TRUE(window.maximized);
  // The same button toggles: it maximises a normal window and restores a maximised one.
  buttons[1]->click();
  settle();
  EXPECT_FALSE(window.maximized);
}

// Holding the close does not stop the request. The fake records the call and tells its listener
// once, but the window is not marked closed.
TEST_F(Chrome, ACloseWhileItIsHeldLeavesTheWindowOpen) {
  struct Held final : WindowListener {
    void onWindowClose() override { ++held; }
    int held = 0;
  } listener;
  window.addListener(&listener);
  window.preventClose = true;  // as start-up holds it
  // Index 2 is Close, the last of the three caption buttons from left to right.
  barOf(home)->findChild<WindowControls*>()->findChildren<CaptionButton*>().at(2)->click();
  settle();
  EXPECT_TRUE(window.calls.contains(u"close"_s));
  EXPECT_FALSE(window.closed);
  EXPECT_EQ(listener.held, 1);
  // The listener is a local and the fake window outlives it, so it has to be taken off before the
  // test returns.
  window.removeListener(&listener);
}

TEST_F(Chrome, TheBarsEmptyPartsMaximiseRestoreAndDragTheWindow) {
  int clicks = 0;
  auto* action = new NavToggleButton({.label = u"Chords"_s, .shortcut = u"C"_s, .action = [&] { ++clicks; }});
  QWidget* pushed = pageWithBar({.actions = {action}});
  navigator->push(pushed);
  settle();
  auto* area = barOf(pushed)->findChild<WindowDragArea*>();
  ASSERT_NE(area, nullptr);
  const QPoint empty(area->width() / 2, area->height() / 2);
  // Were a button at this point, a real click would go to it and the events sent straight to the
  // area would prove nothing.
  ASSERT_EQ(area->childAt(empty), nullptr);

  send(area, QEvent::MouseButtonDblClick, empty, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(window.maximized);
  send(area, QEvent::MouseButtonDblClick, empty, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(window.maximized);

  // On a button, only the button acts.
  QTest::mouseDClick(action, Qt::LeftButton);
  dragFrom(action, QPoint(10, 10));
  settle();
  // The exact count is left open, since the double click and the press and release of the drag can
  // each count as clicks. What matters is that the button reacted and the window did not.
  EXPECT_GE(clicks, 1);
  EXPECT_FALSE(window.maximized);
  EXPECT_FALSE(window.calls.contains(u"startDragging"_s));

  dragFrom(area, empty);
  EXPECT_EQ(window.calls.count(u"startDragging"_s), 1);
  window.fullScreen = true;
  dragFrom(area, empty);
  // The count stays at 1 from the drag before: a full-screen window is not asked to move.
  EXPECT_EQ(window.calls.count(u"startDragging"_s), 1);
}

TEST_F(Chrome, NavToggleButtonsShowTheirBadgeAndSelectedColour) {
  struct Case {
    std::optional<int> badge;
    QString shown;
  };
  for (const Case& c : {Case{3, u"3"_s}, Case{0, u""_s}, Case{std::nullopt, u""_s}}) {
    // A badge of 0 shows nothing, just as no badge does; only the 3 produces text.
    NavToggleButton button({.badgeCount = c.badge});
    EXPECT_EQ(button.badgeText(), c.shown);
  }

  auto* selected = new NavToggleButton({.selected = true});
  auto* own = new NavToggleButton({.selected = true, .selectedColor = QColor(Qt::red)});
  auto* unselected = new NavToggleButton({.unselectedColor = QColor(Qt::gray)});
  // The page is pushed before the colours are read, because the theme's primary colour is found
  // through the parents. The second and third button carry colours of their own, which win over
  // the theme.
  navigator->push(pageWithBar({.actions = {selected, own, unselected}}));
  EXPECT_EQ(selected->iconColor(), theme->theme().scheme.primary);
  EXPECT_EQ(own->iconColor(), QColor(Qt::red));
  EXPECT_EQ(unselected->iconColor(), QColor(Qt::gray));

  // The shared top-bar button style.
  EXPECT_EQ(selected->size(), QSize(44, 44));
  EXPECT_EQ(selected->iconSize(), QSize(40, 40));
  EXPECT_EQ(kTopNavIconButtonStyle.highlightRadius, 6);
}

}  // namespace

namespace {

// A frameless top-level window of 400 x 300 with a view filling it, and its
// resize handles over a fake window.
class ResizeEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    top.setWindowFlag(Qt::FramelessWindowHint);
    top.resize(400, 300);
    auto* column = new QVBoxLayout(&top);
    column->setContentsMargins(0, 0, 0, 0);
    body = new QWidget;
    // A cursor that no resize handle uses, so a test can tell when the view's own cursor is back.
    body->setCursor(Qt::IBeamCursor);
    column->addWidget(body);
    new WindowResizeEdges(&top, window);
    top.show();
    // The native window that send() uses exists once the window has been shown, so this has to
    // come before any event.
    drainEvents();
  }
  // Sends the event to the native window, as the platform does.
  bool send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // Goes to the QWindow and not to a widget, so the resize handles see the event before it is
    // passed to the view filling the window.
    QMouseEvent event(type, QPointF(at), top.mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(top.windowHandle(), &event);
    drainEvents();
    return event.isAccepted();
  }
  void press(QPoint at) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }

  FakeWindow window;
  QWidget top;
  QWidget* body = nullptr;
};

// The window is 400 by 300, so its last pixel is 399, 299. Each case first hovers to check the
// cursor and then presses to check the call, with opposite corners sharing a diagonal cursor.
TEST_F(ResizeEdges, APressOnEachEdgeAndCornerAsksForASystemResizeFromThoseEdges) {
  struct Case {
    QPoint at;
    QString call;
    Qt::CursorShape cursor;
  };
  const Case cases[] = {
      {{200, 1}, u"startResizing(top)"_s, Qt::SizeVerCursor},
      {{200, 298}, u"startResizing(bottom)"_s, Qt::SizeVerCursor},
      {{0, 150}, u"startResizing(left)"_s, Qt::SizeHorCursor},
      {{397, 150}, u"startResizing(right)"_s, Qt::SizeHorCursor},
      {{2, 2}, u"startResizing(top|left)"_s, Qt::SizeFDiagCursor},
      {{398, 2}, u"startResizing(top|right)"_s, Qt::SizeBDiagCursor},
      {{2, 297}, u"startResizing(bottom|left)"_s, Qt::SizeBDiagCursor},
      {{399, 299}, u"startResizing(bottom|right)"_s, Qt::SizeFDiagCursor},
      // Near a corner along an edge: both edges.
      {{10, 1}, u"startResizing(top|left)"_s, Qt::SizeFDiagCursor},
      {{397, 290}, u"startResizing(bottom|right)"_s, Qt::SizeFDiagCursor},
  };
  for (const Case& c : cases) {
    window.calls.clear();
    send(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(top.windowHandle()->cursor().shape(), c.cursor) << c.call.toStdString();
    press(c.at);
    // The recorded calls are compared as a whole list, so the release must add nothing and one
    // press must not ask twice.
    EXPECT_EQ(window.calls, QStringList{c.call}) << c.at.x() << "," << c.at.y();
  }
  // Off the border the view's own cursor is back and a press is the view's.
  send(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(top.windowHandle()->cursor().shape(), Qt::IBeamCursor);
  window.calls.clear();
  press({200, 150});
  // Seven pixels in from the left at mid-height is already the view's, while 10, 1 counted as a
  // corner above: the corners reach further along an edge than the border is thick.
  press({7, 150});
  EXPECT_EQ(window.calls, QStringList{});
}

// The states are applied one after another to the same window, each on top of the last.
TEST_F(ResizeEdges, ThereAreNoHandlesWhileMaximisedFullScreenOrFramed) {
  const std::function<void()> states[] = {
      [this] { top.setWindowState(Qt::WindowMaximized); },
      [this] { top.setWindowState(Qt::WindowFullScreen); },
      [this] {
        // Leaves full screen first, so that the frame is the only thing left to keep the handles
        // away.
        top.setWindowState(Qt::WindowNoState);
        top.setWindowFlag(Qt::FramelessWindowHint, false);
        // Changing a window flag hides the window, so it has to be shown again.
        top.show();
      },
  };
  for (const auto& state : states) {
    state();
    drainEvents();
    window.calls.clear();
    // Worked out after the state has changed, since maximising changes the height. On a plain
    // frameless window this point would be the left edge.
    const QPoint edge(0, top.height() / 2);
    send(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    EXPECT_NE(top.windowHandle()->cursor().shape(), Qt::SizeHorCursor);
    press(edge);
    EXPECT_EQ(window.calls, QStringList{});
  }
}

}  // namespace

namespace {

// Gives the largest difference of the three colour channels and ignores alpha. For 10, 20, 30
// against 12, 20, 25 that is 5.
int channelGap(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// `over` laid over the opaque `under` at its own opacity.
QColor blended(QColor over, QColor under) {
  const double a = over.alphaF();
  // Ordinary alpha blending for one channel: 200 at a quarter opacity over 100 gives 50 + 75 =
  // 125.
  const auto mix = [a](int top, int bottom) { return static_cast<int>(std::lround(top * a + bottom * (1 - a))); };
  return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

TEST(TopBarLook, TheBarDrawsTheThemesBackgroundTitleAndInDarkThemesItsBottomLine) {
  for (const ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
    // Takes the first theme of each brightness. The result is dereferenced unchecked, so the list
    // must hold at least one light and one dark theme.
    const auto choice = *std::find_if(kAppThemeChoices.begin(), kAppThemeChoices.end(),
                                      [&](AppThemeChoice c) { return brightnessOf(c) == brightness; });
    const bool dark = brightness == ThemeBrightness::dark;
    QWidget root;
    root.setFont(testFont(14));
    auto* scope = new ThemeScope(&root, buildAppTheme(choice));
    const TopBarLook& look = scope->theme().looks.topBar;
    auto* title = new TopBarTitle(u"Quorvella"_s);
    auto* bar = new AppTopBar({.title = title}, &root);
    bar->resize(600, AppTopBar::kHeight);
    root.resize(bar->size());
    root.show();
    drainEvents();
    const QImage image = bar->grab().toImage();
    writeTestImage(image, u"chrome", dark ? u"top_bar_dark" : u"top_bar_light");

    ASSERT_EQ(image.height(), 44);
    // An empty part of the bar, and its last row.
    EXPECT_LE(channelGap(image.pixelColor(300, 20), look.background), 1) << dark;
    const QColor bottom = image.pixelColor(300, 43);
    // Asserted and not just expected, because the dark branch reads the optional line colour next.
    ASSERT_EQ(look.bottomLine.has_value(), dark);
    const QColor expectedBottom = dark ? blended(*look.bottomLine, look.background) : look.background;
    // One step of tolerance allows for rounding in the blend.
    EXPECT_LE(channelGap(bottom, expectedBottom), 1) << dark;
    if (dark) {
      // Without a minimum, a line so faint that it equals the background would satisfy the
      // comparison above.
      EXPECT_GE(channelGap(bottom, look.background), 8) << "the line shows";
    }
    EXPECT_LE(channelGap(image.pixelColor(300, 42), look.background), 1) << "one pixel high";

    // The title in the theme's title style: its colour on the bar, in the
    // style's font.
    const QRect titleBox = title->geometry();
    // The hint is the text's width rounded up to whole pixels, so the last fraction is never cut
    // off.
    EXPECT_EQ(title->sizeHint().width(),
              qCeil(QFontMetricsF(look.title.font(testFont(14))).horizontalAdvance(u"Quorvella"_s)));
    int closest = 255;
    for (int y = titleBox.top(); y <= titleBox.bottom(); ++y) {
      for (int x = titleBox.left(); x <= titleBox.right(); ++x) {
        // Thin antialiased strokes may not cover any pixel completely, so the search keeps the
        // pixel nearest to the title colour and allows it a gap of 24.
        closest = std::min(closest, channelGap(image.pixelColor(x, y), look.title.color));
      }
    }
    EXPECT_LE(closest, 24) << dark;
  }
}

TEST(TopBarLook, ATitleAtItsNaturalWidthIsShownWhole) {
  // The title style sets the size: the shared test font's family and an
  // installed one, where the titles' widths fall between whole pixels.
  const QFont fonts[] = {testFont(14), QFont(u"DejaVu Serif"_s)};
  const QString titles[] = {u"Songs"_s, u"Setlists"_s, u"Band Hub"_s, u"Quorvella"_s, u"Chord help"_s};
  int belowHalf = 0;
  for (const QFont& font : fonts) {
    for (const QString& text : titles) {
      QWidget root;
      root.setFont(font);
      auto* scope = new ThemeScope(&root, buildAppTheme(AppThemeChoice::backstage));
      const qreal natural = QFontMetricsF(scope->theme().looks.topBar.title.font(font)).horizontalAdvance(text);
      const qreal fraction = natural - std::floor(natural);
      // Counts widths that rounding to the nearest pixel would cut short: 50.3 would become 50 and
      // elide the text, whereas 50.7 would become 51 and hide the mistake.
      belowHalf += fraction > 0 && fraction < 0.5;
      auto* title = new TopBarTitle(text, &root);
      title->resize(title->sizeHint());
      const QImage atHint = title->grab().toImage();
      // Wider, the title has room to spare: the same pixels mean nothing was elided.
      title->resize(title->sizeHint() + QSize(40, 0));
      // Cropped to the first image's size from the top left corner, so both pictures cover the
      // same part of the title.
      const QImage roomy = title->grab().toImage().copy(QRect(QPoint(), atHint.size()));
      EXPECT_TRUE(atHint == roomy) << text.toStdString() << " in " << font.family().toStdString() << " at " << natural;
    }
  }
  // Makes sure the chosen fonts and titles include at least one width of that kind; otherwise the
  // comparison could pass without testing the rounding.
  EXPECT_GT(belowHalf, 0) << "no width that rounds down";
}

}  // namespace
