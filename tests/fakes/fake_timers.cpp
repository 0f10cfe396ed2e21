#include "fakes/fake_timers.h"

#include <algorithm>

namespace qv::test {

namespace {
// Shares the entry, so that cancelling stays safe after the timers went.
class FakeTimer final : public OneShotTimer {
 public:
  explicit FakeTimer(std::shared_ptr<bool> live) : live_(std::move(live)) {}
  ~FakeTimer() override { *live_ = false; }

 private:
  std::shared_ptr<bool> live_;
};
}  // namespace

std::unique_ptr<OneShotTimer> FakeTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto entry = std::make_shared<Entry>(Entry{now_ + delay, started_++, std::move(fire)});
  entries_.push_back(entry);
  return std::make_unique<FakeTimer>(std::shared_ptr<bool>(entry, &entry->live));
}

void FakeTimers::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  // The next timer is picked anew after each firing: a firing timer may
  // start or cancel others, which grows the list under any iterator.
  for (;;) {
    std::shared_ptr<Entry> next;
    for (const auto& e : entries_) {
      if (e->live && e->due <= until &&
          (!next || e->due < next->due || (e->due == next->due && e->order < next->order)))
        next = e;
    }
    if (!next) break;
    now_ = std::max(now_, next->due);
    next->live = false;
    // Taken out of the entry: a fired timer keeps nothing it captured while
    // its handle lives on.
    const std::function<void()> fire = std::move(next->fire);
    fire();
  }
  now_ = until;
  std::erase_if(entries_, [](const auto& e) { return !e->live; });
}

int FakeTimers::pending() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->live; }));
}

int FakeTimers::pendingDueWithin(std::chrono::milliseconds by) const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->live && e->due <= now_ + by; }));
}

}  // namespace qv::test
