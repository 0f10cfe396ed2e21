#include "main/review_link.h"

#include "review/review_navigation_observer.h"
#include "ui/foundation/navigator.h"

#include <memory>

namespace qv {
namespace {

class ReviewObserverLink final : public NavigatorObserver {
 public:
  ReviewObserverLink(Navigator& navigator, ReviewNavigationObserver& observer) : observer_(observer) {
    observer_.attach(&navigator);
  }
  ~ReviewObserverLink() override { observer_.attach(nullptr); }

  void didPush(QWidget* route, QWidget* previous) override { observer_.didPush(route, previous); }
  void didPop(QWidget* route, QWidget* previous) override { observer_.didPop(route, previous); }

 private:
  ReviewNavigationObserver& observer_;
};

}  // namespace

void attachReviewObserver(Navigator& navigator, ReviewNavigationObserver& observer) {
  navigator.addObserver(std::make_unique<ReviewObserverLink>(navigator, observer));
}

}  // namespace qv
