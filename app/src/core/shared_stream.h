#pragma once

#include "core/stream.h"

#include <memory>
#include <vector>

namespace qv {

namespace detail {
// The listeners of one shared stream and its one upstream subscription.
template <class T>
struct SharedStreamState {
  std::vector<std::shared_ptr<Sink<T>>> sinks;
  Subscription upstream;

  template <class Send>
  void broadcast(const Send& send) {
    const auto snapshot = sinks;  // listeners may leave while one is told
    for (const auto& sink : snapshot) send(*sink);
  }
};
}  // namespace detail

// `upstream` as one broadcast stream: the first listener subscribes to it,
// every listener receives each later event (nothing is replayed), and when
// the last one leaves the subscription is cancelled; a new first listener
// subscribes again. UI thread, like the streams it wraps.
template <class T>
Stream<T> sharedWhileListened(Stream<T> upstream) {
  using State = detail::SharedStreamState<T>;
  auto state = std::make_shared<State>();
  return Stream<T>([upstream, state](Sink<T> sink) -> std::function<void()> {
    auto entry = std::make_shared<Sink<T>>(sink);
    state->sinks.push_back(entry);
    if (state->sinks.size() == 1) {
      std::weak_ptr<State> weak = state;
      state->upstream = upstream.listen(
          [weak](const T& value) {
            if (auto s = weak.lock()) s->broadcast([&](const Sink<T>& each) { each.add(value); });
          },
          [weak](std::exception_ptr error) {
            if (auto s = weak.lock()) s->broadcast([&](const Sink<T>& each) { each.addError(error); });
          },
          [weak] {
            if (auto s = weak.lock()) s->broadcast([](const Sink<T>& each) { each.close(); });
          });
    }
    // Holds the state, so that listeners outlive the stream object itself.
    return [state, entry] {
      std::erase(state->sinks, entry);
      if (state->sinks.empty()) state->upstream.cancel();
    };
  });
}

}  // namespace qv
