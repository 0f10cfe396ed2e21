// The review observer's link to the window's navigator.
#include "main/review_link.h"

#include "review/review_navigation_observer.h"
#include "review/review_test_support.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"

#include <gtest/gtest.h>
#include <QLabel>

using namespace qv;
using namespace qv::test;

namespace {

QWidget* page(const char* name) {
  auto* p = new QLabel;
  p->setObjectName(QString::fromLatin1(name));
  return p;
}

}  // namespace

class NavigatorReview : public ReviewPromptTest {};

TEST_F(NavigatorReview, TheReviewObserverHearsTheNavigatorAndLetsGoWithIt) {
  givenEligibleHistory();
  ReviewPrompt prompt = enabledPrompt();
  ReviewNavigationObserver observer(prompt);
  QWidget* library = page("library");
  {
    // The inner block ends the navigator before the observer, which is the order in which the link
    // has to let go.
    Navigator navigator(library);
    attachReviewObserver(navigator, observer);
    // Both pages are registered before the push, so the observer can tell them apart when it hears
    // of the chart closing over the library.
    observer.registerDestination(library);
    QWidget* chart = page("chart");
    observer.registerPerformance(chart);
    navigator.push(chart);
    navigator.pop();
    // The request may follow the pop with a delay, so this waits up to two seconds; the next check
    // then rules out a second one.
    pumpUntil([&] { return review->requests > 0; }, std::chrono::milliseconds(2000));
    EXPECT_EQ(review->requests, 1);
  }
  // The navigator went; the observer no longer asks it anything.
  observer.didPop(library, library);
  drainEvents();
  EXPECT_EQ(review->requests, 1);
}
