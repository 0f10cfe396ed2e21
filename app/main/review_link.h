#pragma once

namespace qv {

class Navigator;
class ReviewNavigationObserver;

// Makes `observer` watch `navigator`'s routes for the quiet moment of the
// review prompt, as the navigator's next observer; it is detached again
// when the navigator goes. UI thread.
void attachReviewObserver(Navigator& navigator, ReviewNavigationObserver& observer);

}  // namespace qv
