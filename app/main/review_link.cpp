#include "main/review_link.h"

#include "review/review_navigation_observer.h"
#include "ui/foundation/navigator.h"

#include <memory>

namespace qv {
namespace {

// Tells the review observer of the navigator's pushes and pops, and answers
// its questions about the navigator, for as long as the navigator lives.
class ReviewObserverLink final : public NavigatorObserver, public ObservedNavigator {
 public:
  ReviewObserverLink(Navigator& navigator, ReviewNavigationObserver& observer)
      : navigator_(navigator), observer_(observer) {
    observer_.attach(this);
  }
  ~ReviewObserverLink() override { observer_.attach(nullptr); }

  void didPush(QWidget* route, QWidget* previous) override { observer_.didPush(route, previous); }
  void didPop(QWidget* route, QWidget* previous) override { observer_.didPop(route, previous); }

  bool isCurrent(const QObject* route) const override { return navigator_.isCurrent(route); }
  void afterExitTransition(const QObject* route, std::function<void()> done) override {
    navigator_.afterExitTransition(route, std::move(done));
  }

 private:
  Navigator& navigator_;
  ReviewNavigationObserver& observer_;
};

}  // namespace

void attachReviewObserver(Navigator& navigator, ReviewNavigationObserver& observer) {
  navigator.addObserver(std::make_unique<ReviewObserverLink>(navigator, observer));
}

}  // namespace qv
