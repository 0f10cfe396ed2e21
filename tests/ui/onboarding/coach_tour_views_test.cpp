// The tour's keys, targets and host in a test window: keys and clicks go
// through the window as the platform sends them.
#include "onboarding_test_support.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "fakes/fake_timers.h"
#include "keyboard/action.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/shortcut_map.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/onboarding/coach_mark_overlay.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

using Stop = CoachMarkStopId;

class CoachTourViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tour().useTimers(timers);
    settings = std::make_shared<HeldSettings>();
  }
  static FirstRunCoachTour& tour() { return FirstRunCoachTour::instance(); }

  void start() {
    runTask(tour().maybeStart(settings));
    ASSERT_TRUE(tour().isRunning());
    drainEvents();
  }
  // A plain button at `geometry` of the home page wrapped in a target of
  // `stop`.
  CoachMarkTarget* targetAt(Stop stop, QRect geometry, CoachMarkTargetOptions options = {}) {
    auto* button = new QPushButton(QStringLiteral("Target"));
    auto* target = new CoachMarkTarget(tour(), stop, button, std::move(options), &ui.home());
    target->setGeometry(geometry);
    target->show();
    return target;
  }
  // Waits until a stop change's cross-fade has ended.
  void waitForFade() {
    pumpUntil([this] {
      const auto shown = ui.host().findChildren<CoachMarkOverlay*>(QString(), Qt::FindDirectChildrenOnly);
      return shown.size() == 1 && !shown.front()->graphicsEffect();
    });
  }
  // The shown card's stop counter.
  QString counterText() {
    if (!ui.host().overlay()) return QString();
    auto* counter = ui.host().overlay()->findChild<QLabel*>(u"coach-mark-counter"_qs);
    return counter ? counter->text() : QString();
  }
  // Waits for the targets' syncs and the host's resolve (after frames).
  void settle() {
    for (int i = 0; i < 4; ++i) {
      ui.window().repaint();
      drainEvents();
    }
  }

  FakeTimers timers;
  std::shared_ptr<HeldSettings> settings;
  TourWindow ui;
};

TEST_F(CoachTourViewsTest, Keys_EnterAndNumpadEnterActAsNextAndEscapeEnds) {
  ui.show();
  start();
  int nexts = 0;
  targetAt(Stop::songTile, {400, 200, 100, 40}, {.onNext = [&nexts] { ++nexts; }});
  settle();
  sendKey(ui.window(), Qt::Key_Return);
  QTest::keyClick(ui.window().windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(nexts, 2);
  // A repeat and a key-up are not Next.
  QTest::simulateEvent(ui.window().windowHandle(), true, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QTest::simulateEvent(ui.window().windowHandle(), false, Qt::Key_Return, Qt::NoModifier, QString(), false);
  EXPECT_EQ(nexts, 2);
  sendKey(ui.window(), Qt::Key_Escape);
  EXPECT_FALSE(tour().isRunning());
}

TEST_F(CoachTourViewsTest, Keys_EveryOtherKeyIsSwallowedWhileRunning) {
  // GIVEN a focused field under a shortcut layer with Ctrl+F.
  auto* layer = new ShortcutLayer(&ui.home());
  layer->setGeometry(0, 0, 300, 60);
  auto* field = new QLineEdit;
  layer->setChild(field);
  ShortcutMap map;
  map.bind({.key = Qt::Key_F, .ctrl = true}, FocusSearchIntent);
  layer->setBindings(map);
  int searches = 0;
  ActionScope::on(layer).setAction(FocusSearchIntent, std::make_shared<CallbackAction>([&searches] { ++searches; }));
  ui.show();
  field->setFocus();
  drainEvents();
  // WHEN the tour runs THEN typing and the shortcut reach nothing.
  start();
  typeText(ui.window(), u"abc"_qs);
  sendKey(ui.window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QString());
  EXPECT_EQ(searches, 0);
  // WHEN it ends THEN both reach the screen again, and its handlers are gone.
  const int handlersRunning = earlyKeyHandlerCount();
  tour().skip();
  EXPECT_EQ(earlyKeyHandlerCount(), handlersRunning - 2);
  typeText(ui.window(), u"abc"_qs);
  sendKey(ui.window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(field->text(), u"abc"_qs);
  EXPECT_EQ(searches, 1);
}

TEST_F(CoachTourViewsTest, Keys_IdleTourLetsEveryKeyThrough) {
  auto* field = new QLineEdit(&ui.home());
  ui.show();
  field->setFocus();
  typeText(ui.window(), u"xy"_qs);
  sendKey(ui.window(), Qt::Key_Escape);
  EXPECT_EQ(field->text(), u"xy"_qs);
}

TEST_F(CoachTourViewsTest, Keys_AThrowingNextIsLoggedAndTheKeyHandled) {
  auto* field = new QLineEdit(&ui.home());
  ui.show();
  field->setFocus();
  start();
  targetAt(Stop::songTile, {10, 100, 100, 40}, {.onNext = [] { throw StateError(QStringLiteral("no chart")); }});
  settle();
  testing::internal::CaptureStderr();
  sendKey(ui.window(), Qt::Key_Return);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("keyboard: coach tour next failed: no chart"), std::string::npos) << log;
  EXPECT_TRUE(tour().isRunning());
}

TEST_F(CoachTourViewsTest, Dispatcher_SeesAKeyOnceInOrderAndAHandledKeyStops) {
  // GIVEN a focused widget three levels down that ignores every key.
  auto* middle = new QWidget(&ui.home());
  auto* leaf = new QWidget(middle);
  leaf->setFocusPolicy(Qt::StrongFocus);
  ui.show();
  leaf->setFocus();
  QStringList seen;
  auto first = addEarlyKeyHandler([&seen](QKeyEvent& event) {
    if (event.type() == QEvent::KeyPress) seen << u"first"_qs;
    return false;
  });
  auto second = addEarlyKeyHandler([&seen](QKeyEvent& event) {
    if (event.type() == QEvent::KeyPress) seen << u"second"_qs;
    return event.key() == Qt::Key_B;
  });
  auto third = addEarlyKeyHandler([&seen](QKeyEvent& event) {
    if (event.type() == QEvent::KeyPress) seen << u"third"_qs;
    return false;
  });
  // WHEN a key bubbles up unhandled THEN each handler saw it once, in order.
  typeText(ui.window(), u"a"_qs);
  EXPECT_EQ(seen, (QStringList{u"first"_qs, u"second"_qs, u"third"_qs}));
  // WHEN one answers handled THEN the later ones do not see it.
  seen.clear();
  typeText(ui.window(), u"b"_qs);
  EXPECT_EQ(seen, (QStringList{u"first"_qs, u"second"_qs}));
  // WHEN a handle goes THEN its handler is called no more.
  seen.clear();
  second.reset();
  typeText(ui.window(), u"a"_qs);
  EXPECT_EQ(seen, (QStringList{u"first"_qs, u"third"_qs}));
}

TEST_F(CoachTourViewsTest, Target_UnderAPushedRoute_RegistersWhenCurrentAgain) {
  ui.show();
  start();
  CoachMarkTarget* target = targetAt(Stop::songTile, {400, 200, 100, 40});
  auto* page = new QWidget;
  ui.navigator().push(page);
  settle();
  EXPECT_FALSE(target->isRegistered());
  EXPECT_TRUE(tour().targetKeys().empty());
  ui.navigator().pop();
  settle();
  EXPECT_TRUE(target->isRegistered());
  EXPECT_EQ(tour().targetKeys(), std::vector<CoachMarkTargetKey>{target});
}

TEST_F(CoachTourViewsTest, Target_Hidden_DoesNotHoldTheTourAndTheResolveTimerStillEndsIt) {
  ui.show();
  start();
  // GIVEN a target that was never shown and one that is shown.
  auto* neverShown = new CoachMarkTarget(tour(), Stop::songTile, new QPushButton(u"Hidden"_qs), {}, &ui.home());
  neverShown->hide();
  CoachMarkTarget* shown = targetAt(Stop::songTile, {400, 200, 100, 40});
  settle();
  EXPECT_FALSE(neverShown->isRegistered());
  ASSERT_TRUE(shown->isRegistered());
  EXPECT_FALSE(tour().isResolveTimerArmed());
  // WHEN the shown one is hidden THEN it lets go and the timer runs again.
  shown->hide();
  settle();
  EXPECT_FALSE(shown->isRegistered());
  EXPECT_TRUE(tour().targetKeys().empty());
  EXPECT_TRUE(tour().isResolveTimerArmed());
  // WHEN the timer fires THEN the tour ends and keys reach the screen again.
  timers.advance(debugCoachMarkResolveTimeout);
  EXPECT_EQ(tour().state(), FirstRunCoachTour::State::finished);
  auto* field = new QLineEdit(&ui.home());
  field->show();
  field->setFocus();
  drainEvents();
  typeText(ui.window(), u"ok"_qs);
  EXPECT_EQ(field->text(), u"ok"_qs);
}

TEST_F(CoachTourViewsTest, Target_PartlyOutsideItsScrollArea_IsScrolledToTheTop) {
  auto* area = new QScrollArea(&ui.home());
  area->setGeometry(0, 0, 400, 300);
  auto* content = new QWidget;
  content->setFixedSize(380, 1200);
  auto* visible = new CoachMarkTarget(tour(), Stop::chartEditControl, new QPushButton(u"Edit"_qs), {}, content);
  visible->setGeometry(10, 100, 100, 40);
  auto* low = new CoachMarkTarget(tour(), Stop::songTile, new QPushButton(u"Song"_qs), {}, content);
  low->setGeometry(10, 280, 100, 40);
  area->setWidget(content);
  ui.show();
  start();
  settle();
  ASSERT_TRUE(low->isRegistered());
  EXPECT_EQ(area->verticalScrollBar()->value(), 280);
  // A fully visible target does not move the area.
  area->verticalScrollBar()->setValue(60);
  tour().notifyAdvance(Stop::songTile);
  settle();
  ASSERT_TRUE(visible->isRegistered());
  EXPECT_EQ(area->verticalScrollBar()->value(), 60);
}

TEST_F(CoachTourViewsTest, Host_RectIsTheUnionOfTheShownTargetsAndFollowsAResize) {
  ui.show();
  start();
  targetAt(Stop::songTile, {100, 100, 50, 20});
  targetAt(Stop::songTile, {300, 200, 40, 40});
  // A hidden box and a zero-size one count for nothing.
  QWidget hidden(&ui.home());
  hidden.setGeometry(600, 600, 10, 10);
  QWidget empty(&ui.home());
  empty.setGeometry(700, 10, 0, 0);
  empty.show();
  settle();
  tour().registerTarget(Stop::songTile, &hidden, std::nullopt, {}, {});
  tour().registerTarget(Stop::songTile, &empty, std::nullopt, {}, {});
  ui.window().resize(1001, 700);
  settle();
  ASSERT_EQ(tour().targetKeys().size(), 4u);
  EXPECT_EQ(ui.host().targetRect(), std::optional<QRect>(QRect(QPoint(100, 100), QPoint(339, 239))));
  ASSERT_TRUE(ui.host().overlay());
  EXPECT_EQ(ui.host().overlay()->spotlight(), std::optional<QRectF>(QRectF(94, 94, 252, 152)));
  // A target that moves with the window moves the spotlight.
  // Held weakly: a new overlay may take the freed address of the old one.
  QPointer<CoachMarkOverlay> anchored = ui.host().overlay();
  ui.window().resize(1200, 800);
  settle();
  tour().notifyAdvance(Stop::songTile);
  CoachMarkTarget* right = targetAt(Stop::chartEditControl, {1100, 700, 50, 50});
  settle();
  EXPECT_TRUE(anchored.isNull() || ui.host().overlay() != anchored.data());
  EXPECT_EQ(ui.host().overlay()->spec().screenSize, QSizeF(1200, 800));
  EXPECT_EQ(ui.host().targetRect(), std::optional<QRect>(QRect(1100, 700, 50, 50)));
  Q_UNUSED(right);
}

TEST_F(CoachTourViewsTest, Host_WithNoTargetShown_DimsNothing) {
  ui.show();
  start();
  settle();
  ASSERT_TRUE(ui.host().overlay());
  EXPECT_TRUE(ui.host().overlay()->isEmpty());
  EXPECT_TRUE(ui.host().testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CoachTourViewsTest, Host_StopChangesCrossFadeAndTheEndRemovesAtOnce) {
  ui.show();
  start();
  targetAt(Stop::songTile, {100, 100, 50, 20});
  targetAt(Stop::chartEditControl, {300, 300, 50, 20});
  settle();
  EXPECT_EQ(counterText(), u"1 of 4"_qs);
  tour().notifyAdvance(Stop::songTile);
  EXPECT_EQ(ui.host().findChildren<CoachMarkOverlay*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
  waitForFade();
  EXPECT_EQ(ui.host().findChildren<CoachMarkOverlay*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_EQ(counterText(), u"2 of 4"_qs);
  tour().goBack();
  waitForFade();
  EXPECT_EQ(counterText(), u"1 of 4"_qs);
  tour().skip();
  EXPECT_TRUE(ui.host().findChildren<CoachMarkOverlay*>().isEmpty());
  QWidget* none = ui.host().findChild<QWidget*>(u"first-run-coach-tour-none"_qs);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isVisible());
}

TEST_F(CoachTourViewsTest, Pointer_DimCatchesClicksAndTheSpotlightPassesThem) {
  ui.show();
  int below = 0;
  auto* under = new QPushButton(u"Under"_qs, &ui.home());
  under->setGeometry(50, 50, 80, 30);
  under->show();
  QObject::connect(under, &QPushButton::clicked, [&below] { ++below; });
  int clicks = 0;
  CoachMarkTarget* target = targetAt(Stop::songTile, {400, 200, 100, 40});
  QObject::connect(static_cast<QPushButton*>(target->child()), &QPushButton::clicked, [&clicks] { ++clicks; });
  start();
  settle();
  clickAt(ui.window(), QPoint(60, 60));
  EXPECT_EQ(below, 0);
  clickAt(ui.window(), QPoint(450, 220));
  EXPECT_EQ(clicks, 1);
}

// Counts the presses that reach it.
class PressCounter final : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

TEST_F(CoachTourViewsTest, Pointer_ATargetBeyondTheWindowStaysClickable) {
  ui.show();
  auto* counter = new PressCounter;
  auto* target = new CoachMarkTarget(tour(), Stop::songTile, counter, {}, &ui.home());
  target->setGeometry(950, -20, 80, 740);
  target->show();
  start();
  settle();
  ASSERT_TRUE(ui.host().overlay());
  EXPECT_EQ(ui.host().overlay()->spotlight(), std::optional<QRectF>(QRectF(QPointF(944, 4), QPointF(996, 696))));
  // Outside the spotlight, inside the target: the control gets it.
  clickAt(ui.window(), QPoint(998, 2));
  clickAt(ui.window(), QPoint(960, 698));
  EXPECT_EQ(counter->presses, 2);
  clickAt(ui.window(), QPoint(940, 350));
  EXPECT_EQ(counter->presses, 2);
}

TEST_F(CoachTourViewsTest, Pointer_TheReviewCardBlocksEveryClick) {
  ui.show();
  int clicks = 0;
  start();
  tour().notifyAdvance(Stop::songTile);
  CoachMarkTarget* target = targetAt(Stop::chartEditControl, {400, 200, 100, 40});
  QObject::connect(static_cast<QPushButton*>(target->child()), &QPushButton::clicked, [&clicks] { ++clicks; });
  settle();
  tour().goBack();
  settle();
  ASSERT_TRUE(ui.host().overlay());
  EXPECT_FALSE(ui.host().overlay()->spotlight());
  EXPECT_FALSE(ui.host().overlay()->findChild<QWidget*>(u"coach-mark-caret"_qs));
  clickAt(ui.window(), QPoint(450, 220));
  EXPECT_EQ(clicks, 0);
  const QRect card = ui.host().overlay()->findChild<QWidget*>(u"coach-mark-card-scroll"_qs)->geometry();
  EXPECT_EQ(card.x() + card.width() / 2, 500);
}

TEST_F(CoachTourViewsTest, CardButtons_RunTheTourByMouse) {
  ui.show();
  start();
  targetAt(Stop::songTile, {400, 200, 100, 40}, {.onNext = [] { tour().notifyAdvance(Stop::songTile); }});
  targetAt(Stop::chartEditControl, {600, 300, 80, 30});
  settle();
  const auto clickButton = [this](const char* name) {
    auto* button = ui.host().overlay()->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    clickAt(ui.window(), button->mapTo(&ui.window(), button->rect().center()));
    settle();
  };
  clickButton("coach-mark-next");
  EXPECT_EQ(tour().stopNumber(), 2);
  clickButton("coach-mark-back");
  EXPECT_TRUE(tour().isReviewing());
  clickButton("coach-mark-next");
  EXPECT_EQ(tour().stopNumber(), 2);
  clickButton("coach-mark-skip");
  EXPECT_FALSE(tour().isRunning());
}

// A new user's first run over a window with four buttons wrapped in
// targets: the welcome dialog, then the four stops by mouse and keyboard,
// typing swallowed, a resize during a stop, and the settings at the end.
TEST_F(CoachTourViewsTest, NewUser_GoesThroughTheWholeTour) {
  QWidget* openedSettingsFrom = nullptr;
  std::shared_ptr<const SettingsRepository> openedWith;
  tour().setSettingsOpener([&](QWidget* context, std::shared_ptr<const SettingsRepository> repository) {
    openedSettingsFrom = context;
    openedWith = std::move(repository);
  });
  auto* field = new QLineEdit(&ui.home());
  field->setGeometry(600, 400, 200, 30);
  const auto button = [this](Stop stop, QRect at, const QString& label, CoachMarkTargetOptions options) {
    auto* b = new QPushButton(label);
    auto* target = new CoachMarkTarget(tour(), stop, b, std::move(options), &ui.home());
    target->setGeometry(at);
    return b;
  };
  QPushButton* song = button(Stop::songTile, {40, 120, 420, 44}, u"Amazing Grace"_qs,
                             {.onNext = [] { tour().notifyAdvance(Stop::songTile); }});
  QObject::connect(song, &QPushButton::clicked, [] { tour().notifyAdvance(Stop::songTile); });
  button(Stop::chartEditControl, {880, 12, 40, 40}, u"Edit"_qs,
         {.onNext = [] { tour().notifyAdvance(Stop::chartEditControl); }});
  button(Stop::bandHubPill, {24, 12, 140, 36}, u"My Band"_qs, {});
  QPushButton* menu = button(Stop::appMenu, {940, 12, 40, 40}, u"Menu"_qs, {});
  ui.show();

  bool prepared = false;
  runDetached(QStringLiteral("first run"), [](QWidget* context, bool* done) -> QCoro::Task<> {
    QCoro::Task<> welcoming = showFirstRunWelcomeDialog(context, [done]() -> QCoro::Task<> {
      *done = true;
      co_return;
    });
    co_await std::move(welcoming);
  }(&ui.home(), &prepared));
  drainEvents();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-0-welcome");
  sendKey(ui.window(), Qt::Key_Return);
  pumpUntil([&] { return prepared && !ui.window().findChild<QWidget*>(u"first-run-welcome-dialog"_qs); });
  start();
  settle();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-1-song");

  // Stop 1 by mouse: the spotlighted song itself.
  clickAt(ui.window(), QPoint(250, 142));
  settle();
  EXPECT_EQ(tour().stopNumber(), 2);
  // Typing goes nowhere; a resize moves the card with the window.
  field->setFocus();
  typeText(ui.window(), u"hello"_qs);
  EXPECT_EQ(field->text(), QString());
  ui.window().resize(1100, 760);
  settle();
  EXPECT_EQ(ui.host().overlay()->spec().screenSize, QSizeF(1100, 760));
  waitForFade();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-2-edit-resized");
  // Stop 2 by keyboard.
  sendKey(ui.window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(tour().stopNumber(), 3);
  waitForFade();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-3-band");
  // Back to stop 2 by the card, then Enter twice: stop 3, then stop 4.
  auto* back = ui.host().overlay()->findChild<QWidget*>(u"coach-mark-back"_qs);
  clickAt(ui.window(), back->mapTo(&ui.window(), back->rect().center()));
  settle();
  EXPECT_TRUE(tour().isReviewing());
  waitForFade();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-3-review");
  sendKey(ui.window(), Qt::Key_Return);
  settle();
  sendKey(ui.window(), Qt::Key_Enter);
  settle();
  EXPECT_EQ(tour().stopNumber(), 4);
  waitForFade();
  writeTestImage(ui.render(), u"ui/onboarding", u"new-user-4-menu");
  // Open Settings ends the tour and opens the settings from the menu button.
  auto* next = ui.host().overlay()->findChild<QWidget*>(u"coach-mark-next"_qs);
  clickAt(ui.window(), next->mapTo(&ui.window(), next->rect().center()));
  settle();
  EXPECT_FALSE(tour().isRunning());
  EXPECT_EQ(openedSettingsFrom, menu->parentWidget());
  EXPECT_EQ(openedWith, settings);
  EXPECT_EQ(settings->writes, QStringList{u"first_run_coach_tour_done=true"_qs});
  // Afterwards every key reaches the screen again.
  field->setFocus();
  typeText(ui.window(), u"ok"_qs);
  EXPECT_EQ(field->text(), u"ok"_qs);
}

}  // namespace
}  // namespace qv::test
