// The navigator: the route stack, leave checks and observers.
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QLabel>

using namespace qv;
using namespace qv::test;

namespace {

// Both recorders write to one shared list, so it shows the order between observers as well as the
// order of events. The list is held by reference and must outlive the navigator.
class Recorder final : public NavigatorObserver {
 public:
  Recorder(QString name, QStringList& log) : name_(std::move(name)), log_(log) {}
  void didPush(QWidget* route, QWidget* previous) override {
    log_ << name_ + u" push "_qs + route->objectName() + u" from "_qs + previous->objectName();
  }
  void didPop(QWidget* route, QWidget* previous) override {
    log_ << name_ + u" pop "_qs + route->objectName() + u" to "_qs + previous->objectName();
  }

 private:
  QString name_;
  QStringList& log_;
};

QWidget* page(const char* name) {
  auto* p = new QLabel;
  p->setObjectName(QString::fromLatin1(name));
  return p;
}

}  // namespace

TEST(Navigator, PushPopCanPopAndObserversInOrder) {
  QStringList log;
  QWidget* home = page("home");
  Navigator navigator(home);
  // Added after the home page is in place, so the log starts with the first push over it.
  navigator.addObserver(std::make_unique<Recorder>(u"a"_qs, log));
  navigator.addObserver(std::make_unique<Recorder>(u"b"_qs, log));
  EXPECT_FALSE(navigator.canPop());
  EXPECT_FALSE(navigator.pop());
  EXPECT_EQ(navigator.currentRoute(), home);

  QWidget* detail = page("detail");
  navigator.push(detail);
  EXPECT_TRUE(navigator.canPop());
  EXPECT_EQ(navigator.currentRoute(), detail);
  EXPECT_TRUE(navigator.isCurrent(detail));
  EXPECT_EQ(Navigator::of(detail), &navigator);

  bool mayLeave = false;
  // The check reads the flag anew at each pop, so changing the variable is enough to let the page
  // go.
  Navigator::setLeaveCheck(detail, [&] { return mayLeave; });
  EXPECT_FALSE(navigator.pop());  // the page keeps itself
  EXPECT_EQ(navigator.currentRoute(), detail);
  mayLeave = true;
  QPointer<QWidget> popped(detail);
  EXPECT_TRUE(navigator.pop());
  EXPECT_EQ(navigator.currentRoute(), home);
  EXPECT_EQ(navigator.depth(), 1);
  // Holds four lines and none for the refused pop: observers hear only of routes that really
  // leave.
  EXPECT_EQ(log, QStringList({u"a push detail from home"_qs, u"b push detail from home"_qs, u"a pop detail to home"_qs,
                              u"b pop detail to home"_qs}));
  // The popped page is deleted later, by a posted event, and not within pop. Sending those events
  // here makes the deletion happen now, and the QPointer turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(popped.isNull());
}

namespace {

TEST(NavigatorKey, GivesTheNavigatorLastAttachedWhileItLives) {
  NavigatorKey key(u"app navigator"_qs);
  EXPECT_EQ(key.navigator(), nullptr);
  auto first = std::make_unique<Navigator>(page("home"));
  key.attach(first.get());
  EXPECT_EQ(key.navigator(), first.get());
  Navigator second(page("home"));
  key.attach(&second);
  EXPECT_EQ(key.navigator(), &second);
  key.attach(first.get());
  // The key holds the first navigator again, and when that one dies it answers null. It does not
  // fall back to the second, though that is still alive.
  first.reset();
  EXPECT_EQ(key.navigator(), nullptr);
}

}  // namespace

namespace {

TEST(IsRouteCurrent, FollowsTheRouteAroundTheWidgetThroughOverlayOwners) {
  QWidget outside;
  // A widget outside any navigator has no route that could be covered, so it counts as current.
  EXPECT_TRUE(isRouteCurrent(&outside));
  QWidget* home = page("home");
  auto* field = new QLabel(home);
  Navigator navigator(home);
  EXPECT_TRUE(isRouteCurrent(field));
  QWidget* pushed = page("pushed");
  navigator.push(pushed);
  EXPECT_FALSE(isRouteCurrent(field));
  EXPECT_TRUE(isRouteCurrent(pushed));
  // An overlay entry owned by the covered page counts as inside it.
  QWidget entry;
  // The entry has no parent at all; only its owner links it to the home page, which is covered at
  // this point.
  setScopeOwner(&entry, field);
  EXPECT_FALSE(isRouteCurrent(&entry));
  auto* dialog = new QLabel;
  navigator.pushDialog(dialog);
  EXPECT_FALSE(isRouteCurrent(pushed));
  EXPECT_TRUE(isRouteCurrent(new QLabel(dialog)));
  // The first pop takes away the dialog and the second the pushed page, which makes home current
  // again, and with it the entry.
  navigator.pop();
  navigator.pop();
  EXPECT_TRUE(isRouteCurrent(&entry));
}

}  // namespace
