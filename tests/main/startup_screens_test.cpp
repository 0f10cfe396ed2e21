/*
 * Shows the start-up screens in a real window and checks their texts, layout, theme, retries and
 * drawing. WindowScreens swaps the window's central widget between the failure screen, the
 * already-open screen and the root page, and the message bar is shared by them. The fixture hands
 * the already-open screen an attempt whose result the test picks through outcome. Time moves only
 * when a test advances the fake timers, and the events must then be drained so that the attempt's
 * coroutine can run on.
 */
#include "core/exit_flag.h"
#include "fakes/fake_timers.h"
#include "main/screens/already_open_screen.h"
#include "main/screens/lock_unavailable_notice.h"
#include "main/screens/startup_failure_screen.h"
#include "main/screens/startup_frame.h"
#include "main/screens/window_screens.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/startup_card.h"
#include "ui/widgets/text_button.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPromise>
#include <QPushButton>
#include <cmath>
#include <functional>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// isVisibleTo asks whether a label would show if the screen did, so a hidden label is left out
// even when the screen itself is not on display.
QStringList texts(const QWidget* screen) {
  QStringList out;
  for (const auto* label : screen->findChildren<QLabel*>()) {
    if (label->isVisibleTo(screen) && !label->text().isEmpty()) out << label->text();  // icons have no text
  }
  return out;
}

QStringList buttons(const QWidget* screen) {
  QStringList out;
  for (const auto* button : screen->findChildren<QPushButton*>()) out << button->text();
  return out;
}

// The window of the start-up screens with timers under the test's control.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
  }

  AlreadyOpenApp* alreadyOpen() const { return qobject_cast<AlreadyOpenApp*>(window.centralWidget()); }

  // An attempt that stays busy (shows the already-open screen again) until
  // `outcome` says otherwise.
  StartupAttempt attempt() {
    // The outer lambda only counts and starts the inner one, which captures nothing and takes the
    // fixture as a parameter. Parameters are kept in the coroutine's frame, so a suspended attempt
    // does not depend on the closure, which may go away with a replaced screen.
    return [this]() -> QCoro::Task<> {
      // Counted before anything can suspend or throw, so held and failing attempts count too.
      ++attempts;
      return [](Screens* self) -> QCoro::Task<> {
        // Suspends the attempt until the test finishes the promise, which keeps the screen in its
        // retrying state.
        if (self->holdAttempt) {
          QFuture<void> held = self->hold->future();
          co_await held;
        }
        // outcome is read when the attempt runs, not when it is made, so a test may change it
        // after the screen has been given its attempt.
        if (self->outcome == u"fails"_s) throw StateError(u"not a start-up failure"_s);
        if (self->outcome == u"root"_s) {
          self->screens.showRootView(std::make_unique<QLabel>(u"root page"_s));
        } else {
          // Still busy: asks for the same screen again with a fresh attempt, as a real start-up
          // that finds the library in use would.
          self->screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, self->attempt());
        }
      }(this);
    };
  }

  // window and timers come first because messages and screens are built from them; destruction
  // runs in reverse, so both are gone before what they point to.
  QMainWindow window;
  FakeTimers timers;
  MessageBarHost messages{&window, timers};
  int quits = 0;
  WindowScreens screens{&window, &messages, timers, [this] { ++quits; }};
  int attempts = 0;
  QString outcome = u"busy"_s;
  bool holdAttempt = false;
  std::shared_ptr<QPromise<void>> hold = std::make_shared<QPromise<void>>();
};

// The column of a start-up screen, top to bottom: "gap N", the object name
// of a widget, "row" for a heading or button row.
QStringList columnOf(const QWidget* screen) {
  // A layout item is a spacer, a widget or a nested layout, so each adds one entry. A 10 pixel
  // spacer gives "gap 10", and a widget without an object name gives an empty string.
  QStringList out;
  const QLayout* column = screen->findChild<StartupCard*>()->column();
  for (int i = 0; i < column->count(); ++i) {
    QLayoutItem* item = column->itemAt(i);
    if (item->spacerItem()) out << u"gap "_s + QString::number(item->sizeHint().height());
    if (item->widget()) out << item->widget()->objectName();
    if (item->layout()) out << u"row"_s;
  }
  return out;
}

}  // namespace

TEST_F(Screens, BothScreensSitInTheBackstageFrameEvenUnderALightTheme) {
  // The start-up screens must bring their own theme: were they to take the one held by the window,
  // the checks below would find warmUp instead of backstage.
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::warmUp));  // as if the user's light theme were held
  screens.showFailure(StartupFailure::from(u"/db"_s, std::make_exception_ptr(StateError(u"e"_s)), u""_s, u"s"_s));
  QWidget* failure = window.centralWidget();
  EXPECT_EQ(window.windowTitle(), u"Quorvella"_s);
  EXPECT_EQ(themeOf(failure).choice, AppThemeChoice::backstage);
  EXPECT_TRUE(themeOf(failure).isDark());
  EXPECT_EQ(failure->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(columnOf(failure),
            QStringList({u"row"_s, u"gap 10"_s, u"summary"_s, u"gap 8"_s, u"path"_s, u"gap 10"_s, u"copyDetails"_s}));
  EXPECT_EQ(failure->findChild<QLabel*>(u"headingIcon"_s)->size(), QSize(20, 20));
  EXPECT_EQ(failure->findChild<QPushButton*>(u"copyDetails"_s)->iconSize(), QSize(18, 18));
  EXPECT_EQ(failure->findChild<QLabel*>(u"heading"_s)->font().pointSizeF(),
            themeOf(failure).text.titleMedium.font().pointSizeF());
  EXPECT_EQ(failure->findChild<QLabel*>(u"path"_s)->font().pointSizeF(),
            themeOf(failure).text.bodySmall.font().pointSizeF());
  // The message bar reads the screen's theme.
  EXPECT_EQ(themeOf(&messages).choice, AppThemeChoice::backstage);

  // Replaces the failure screen in the same window, so the frame is checked for a swapped-in
  // screen as well.
  screens.showAlreadyOpen(u"/db"_s, attempt());
  QWidget* open = window.centralWidget();
  EXPECT_EQ(themeOf(open).choice, AppThemeChoice::backstage);
  // The empty entry after the explanation is a widget that has no object name.
  EXPECT_EQ(columnOf(open), QStringList({u"row"_s, u"gap 10"_s, u"explanation"_s, u""_s, u"gap 8"_s, u"path"_s,
                                         u"gap 10"_s, u"row"_s}));
  EXPECT_EQ(open->findChild<QLabel*>(u"path"_s)->palette().color(QPalette::WindowText), themeOf(open).scheme.onSurface);
}

TEST_F(Screens, TheFailureScreenNamesTheStepAndThePathAndOnlyCopies) {
  const StartupFailure failure =
      StartupFailure::from(u"/data/quorvella.sqlite"_s, std::make_exception_ptr(StateError(u"no such table: x"_s)),
                           u""_s, u"Theme initialization"_s);
  screens.showFailure(failure);
  auto* screen = qobject_cast<StartupFailureApp*>(window.centralWidget());
  ASSERT_TRUE(screen);
  EXPECT_EQ(texts(screen), QStringList({u"Startup failed"_s, u"Failed during Theme initialization: no such table: x"_s,
                                        u"Database: /data/quorvella.sqlite"_s}));
  EXPECT_EQ(buttons(screen), QStringList({u"Copy details"_s}));

  // One click has two results: the full details on the clipboard, and a message that is gone after
  // 4000 ms of fake time.
  screen->findChild<QPushButton*>(u"copyDetails"_s)->click();
  EXPECT_EQ(QApplication::clipboard()->text(), failure.copyDetails());
  EXPECT_EQ(messages.currentMessage(), u"Copied startup details"_s);
  timers.advance(4000ms);
  EXPECT_EQ(messages.currentMessage(), u""_s);
}

TEST_F(Screens, ACopyAfterTheScreenWasReplacedShowsNoMessage) {
  const StartupFailure failure =
      StartupFailure::from(u"p"_s, std::make_exception_ptr(StateError(u"e"_s)), u""_s, u"startup"_s);
  StartupFailureApp detached(failure, &messages);  // not (or no longer) in the window
  // The clipboard is written whether or not the screen is in the window; only the message depends
  // on that.
  detached.copyDetails();
  EXPECT_EQ(QApplication::clipboard()->text(), failure.copyDetails());
  EXPECT_EQ(messages.currentMessage(), u""_s);
}

TEST_F(Screens, TheAlreadyOpenScreenRetriesEverySecondAndKeepsItsHint) {
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  AlreadyOpenApp* first = alreadyOpen();
  ASSERT_TRUE(first);
  EXPECT_EQ(texts(first), QStringList({u"Quorvella is already open"_s,
                                       u"Another copy of Quorvella, or another program, is using this library, or "
                                       u"Quorvella is still starting up or closing. This will clear on its own."_s,
                                       u"Database: /data/quorvella.sqlite"_s}));
  EXPECT_EQ(buttons(first), QStringList({u"Try again"_s, u"Quit"_s}));

  // Time goes in steps of one second with the events drained between them, because the next wait
  // begins only once a retry has ended. One jump of 29 seconds would not stand for 29 retries.
  for (int second = 1; second <= 29; ++second) {
    timers.advance(1000ms);
    drainEvents();
  }
  EXPECT_EQ(attempts, 29);
  EXPECT_FALSE(first->isHintShown());
  // The 30th second brings the hint. With the five seconds after it the attempts come to 29 + 1 +
  // 5 = 35, so the hint does not end the retries.
  timers.advance(1000ms);
  drainEvents();
  EXPECT_TRUE(first->isHintShown());
  EXPECT_TRUE(
      texts(first).contains(u"Close the other Quorvella window, or end it in the system monitor (or with kill)."_s));
  for (int second = 0; second < 5; ++second) {
    timers.advance(1000ms);
    drainEvents();
  }
  EXPECT_EQ(alreadyOpen(), first);  // the same screen all along
  EXPECT_TRUE(first->isHintShown());
  EXPECT_EQ(attempts, 35);
}

TEST_F(Screens, TryAgainRetriesAtOnceBetweenRetriesAndNotDuringOne) {
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  AlreadyOpenApp* screen = alreadyOpen();
  auto* tryAgain = screen->findChild<QPushButton*>(u"tryAgain"_s);
  // The click comes 600 ms into the first wait. Had that wait gone on, its retry would fall 400 ms
  // later; the count staying at 1 for another 999 ms shows that it was dropped.
  timers.advance(600ms);
  tryAgain->click();
  drainEvents();
  EXPECT_EQ(attempts, 1);
  timers.advance(999ms);  // the 1 s wait starts again after the retry
  drainEvents();
  EXPECT_EQ(attempts, 1);
  timers.advance(1ms);
  drainEvents();
  EXPECT_EQ(attempts, 2);

  // The third attempt is counted as it starts and then hangs on the promise. Neither a second
  // click nor five seconds of timers may start another beside it, so the count stays at 3.
  holdAttempt = true;
  tryAgain->click();
  drainEvents();
  EXPECT_TRUE(screen->isRetrying());
  tryAgain->click();
  timers.advance(5000ms);
  drainEvents();
  EXPECT_EQ(attempts, 3);
  // Cleared before the promise is finished, so the next attempt runs straight through. The held
  // one then resumes and shows the screen again, and a full second later the fourth follows.
  holdAttempt = false;
  hold->finish();
  pumpUntil([screen] { return !screen->isRetrying(); });
  timers.advance(1000ms);
  drainEvents();
  EXPECT_EQ(attempts, 4);
}

TEST_F(Screens, ARetryThatFailsOutrightStillSchedulesTheNext) {
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  outcome = u"fails"_s;
  // The error is expected on stderr, so it is captured and searched for the thrown text. The
  // exception must end neither the program nor the chain of retries.
  testing::internal::CaptureStderr();
  timers.advance(1000ms);
  drainEvents();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not a start-up failure"), std::string::npos);
  outcome = u"busy"_s;
  // The second attempt proves that the failed one still set up the next wait.
  timers.advance(1000ms);
  drainEvents();
  EXPECT_EQ(attempts, 2);
}

TEST_F(Screens, TheRootPageEndsTheRetriesAndExitStopsThem) {
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  outcome = u"root"_s;
  timers.advance(1000ms);
  drainEvents();
  EXPECT_FALSE(alreadyOpen());
  EXPECT_EQ(qobject_cast<QLabel*>(window.centralWidget())->text(), u"root page"_s);
  // QMainWindow gives up its old central widget through deleteLater, and such deletions may not be
  // delivered by plain event processing. Sending them here makes sure the old screen is destroyed
  // before its timers are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(timers.pending(), 0);  // the replaced screen went, its timers with it

  outcome = u"busy"_s;
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  // From here neither the button nor the timer may start an attempt. The count of 1 below is the
  // one that led to the root page.
  setExitInFlight();
  alreadyOpen()->findChild<QPushButton*>(u"tryAgain"_s)->click();
  timers.advance(3000ms);
  drainEvents();
  EXPECT_EQ(attempts, 1);
}

TEST_F(Screens, QuitEndsAtOnce) {
  screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt());
  alreadyOpen()->findChild<QPushButton*>(u"quit"_s)->click();
  // Quitting goes through the callback given to WindowScreens, which here only counts, so the test
  // program keeps running.
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(attempts, 0);
}

TEST_F(Screens, TheLockNoticeShowsOnceAfterTheFirstFrame) {
  // The notice wraps the root page and takes its place as the root view. Its message waits for the
  // first frame, so events have to be pumped before it can appear.
  auto* notice = new LockUnavailableNotice(new QLabel(u"root page"_s), &messages);
  screens.showRootView(std::unique_ptr<QWidget>(notice));
  EXPECT_EQ(messages.currentMessage(), u""_s);  // not before the first frame
  pumpUntil([this] { return !messages.currentMessage().isEmpty(); });
  EXPECT_EQ(messages.currentMessage(),
            u"This library is on a drive that can't be locked, so keep only one Quorvella open on it."_s);
  timers.advance(4000ms);
  EXPECT_EQ(messages.currentMessage(), u""_s);
  // Hiding and showing again gives the notice a second show event, which must not bring the
  // message back.
  notice->hide();
  notice->show();
  drainEvents();
  EXPECT_EQ(messages.currentMessage(), u""_s);
}

TEST_F(Screens, EveryWidgetOfTheStartupScreensFindsATheme) {
  // Checks in two ways: by asking every widget below the window for its theme, and by painting
  // them all and searching stderr for the complaint of a widget that found none. The class and
  // object name of each unthemed widget go into the failure output.
  const auto expectThemed = [this](const char* screen) {
    QStringList unthemed;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
      if (!findThemeOf(widget))
        unthemed << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    EXPECT_EQ(unthemed, QStringList()) << screen;
    testing::internal::CaptureStderr();
    window.grab();  // paints every shown widget
    const std::string painted = testing::internal::GetCapturedStderr();
    EXPECT_EQ(painted.find("no theme stands above"), std::string::npos) << screen << ": " << painted;
  };
  screens.showFailure(StartupFailure::from(u"/db"_s, std::make_exception_ptr(StateError(u"e"_s)), u""_s, u"s"_s));
  window.centralWidget()->findChild<QPushButton*>(u"copyDetails"_s)->click();  // shows the message bar
  expectThemed("failure");

  screens.showAlreadyOpen(u"/db"_s, attempt());
  messages.showMessage(u"Copied startup details"_s);
  // The replaced failure screen stays a child of the window until its deletion is delivered;
  // without this line findChildren would still return its widgets.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  expectThemed("already open");
}

// The cards as drawn, written to test-images/ under the build folder: every
// button shows the rounded container of the text-button look on the card,
// its label in the look's colour.
TEST_F(Screens, TheCardButtonsAreDrawnInTheThemesTextButtonLook) {
  // Compares channel by channel, with the tolerance included: 100 and 102 are near at 2, 100 and
  // 103 are not.
  const auto near = [](QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  // Works out the opaque colour seen when top is laid over below at the given alpha. At 0.5,
  // channels of 200 and 100 give 150.
  const auto over = [](const QColor& top, qreal alpha, const QColor& below) {
    const auto mix = [alpha](int t, int b) { return static_cast<int>(std::lround(alpha * t + (1 - alpha) * b)); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
  };
  const AppTheme& theme = startupTheme();
  const QColor label = *theme.looks.textButton.foreground;
  const QColor container = over(label, kTextButtonRestLayer, theme.card);
  // If the container hardly differed from the card, the container check below would pass even with
  // nothing drawn, so the test stops here.
  ASSERT_FALSE(near(container, theme.card, 2));

  const std::pair<QString, std::function<void()>> shown[] = {
      {u"startup-failure"_s,
       [this] {
         screens.showFailure(StartupFailure::from(u"/data/quorvella.sqlite"_s,
                                                  std::make_exception_ptr(StateError(u"file is not a database"_s)),
                                                  u""_s, u"Database open/migration"_s));
       }},
      {u"already-open"_s, [this] { screens.showAlreadyOpen(u"/data/quorvella.sqlite"_s, attempt()); }},
  };
  for (const auto& [name, show] : shown) {
    show();
    // Lets real time pass so that layout and painting settle before the picture is taken.
    pumpFor(50ms);
    const QImage image = window.grab().toImage();
    test::writeTestImage(image, u"startup", name);
    const auto buttons = window.centralWidget()->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton* button : buttons) {
      SCOPED_TRACE(name.toStdString() + " " + button->text().toStdString());
      // The button's rectangle in window coordinates, used directly as pixel positions in the
      // image; that holds at a device pixel ratio of 1.
      const QRect r(button->mapTo(&window, QPoint(0, 0)), button->size());
      EXPECT_GE(r.height(), 32);
      EXPECT_TRUE(near(image.pixelColor(r.topLeft()), theme.card, 2));  // a rounded corner
      // Three pixels in from the left at mid-height, where the rounding no longer cuts into the
      // container.
      EXPECT_TRUE(near(image.pixelColor(r.left() + 3, r.center().y()), container, 2));
      // One pixel close to the label colour is enough, and finding it ends both loops. The
      // tolerance is 24 rather than 2 because smoothed glyph edges blend with the container and
      // may never reach the full colour.
      bool labelDrawn = false;
      for (int y = r.top(); y <= r.bottom() && !labelDrawn; ++y) {
        for (int x = r.left(); x <= r.right() && !labelDrawn; ++x) labelDrawn = near(image.pixelColor(x, y), label, 24);
      }
      EXPECT_TRUE(labelDrawn);
    }
  }
}
