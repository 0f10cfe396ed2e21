#pragma once

// Broadcast and cold streams with RAII subscriptions.
//
// A Stream<T> is a recipe for listening: each listen() runs its source once
// with a fresh Sink and returns a Subscription; destroying (or cancelling)
// the Subscription stops delivery and runs the source's teardown. Events are
// value, error and done; after done or cancel nothing more arrives.
//
// Threads: a stream, its sinks and its subscriptions belong to one thread,
// the one with the event loop that listens. Code on a worker thread hands its
// results over with a queued post before touching a sink.

#include "core/errors.h"
#include "core/log.h"

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qv {

// Ends a listen when destroyed. Move-only; cancel() may be called again and
// from inside the listener's own callbacks.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, {})) c();
  }
  // True until cancel() ran or the handle was moved from.
  bool isActive() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class T>
struct Observer {
  std::function<void(const T&)> onValue;
  // When empty, errors are logged rather than dropped.
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

namespace detail {

template <class T>
struct Listener {
  Observer<T> observer;
  bool active = true;
  std::function<void()> teardown;

  void stop() {
    if (!active) return;
    active = false;
    // The observer is kept: one of its callbacks may be running right now.
    if (auto t = std::exchange(teardown, {})) t();
  }
};

// Runs fn on the event loop of `context`'s thread, after the current event.
void postToLoop(QObject* context, std::function<void()> fn);

void logUnhandledStreamError(std::exception_ptr error);

}  // namespace detail

// The receiving end handed to a stream's source for one listener. Copies
// share the listener. After close(), or once the listener cancelled, every
// call is a no-op.
template <class T>
class Sink {
 public:
  explicit Sink(std::shared_ptr<detail::Listener<T>> l) : l_(std::move(l)) {}

  bool isActive() const { return l_->active; }

  void add(const T& value) const {
    if (!l_->active) return;
    auto keep = l_;
    if (keep->observer.onValue) keep->observer.onValue(value);
  }
  void addError(std::exception_ptr error) const {
    if (!l_->active) return;
    auto keep = l_;
    if (keep->observer.onError) {
      keep->observer.onError(error);
    } else {
      detail::logUnhandledStreamError(error);
    }
  }
  void close() const {
    if (!l_->active) return;
    auto keep = l_;
    keep->stop();
    if (keep->observer.onDone) keep->observer.onDone();
  }

 private:
  std::shared_ptr<detail::Listener<T>> l_;
};

template <class T>
class Stream {
 public:
  // Called once per listen. Returns the teardown to run when that listener
  // cancels or the sink closes (may be empty).
  using Source = std::function<std::function<void()>(Sink<T>)>;

  explicit Stream(Source source) : source_(std::make_shared<const Source>(std::move(source))) {}

  Subscription listen(Observer<T> observer) const {
    auto listener = std::make_shared<detail::Listener<T>>();
    listener->observer = std::move(observer);
    auto teardown = (*source_)(Sink<T>(listener));
    if (listener->active) {
      listener->teardown = std::move(teardown);
    } else if (teardown) {
      teardown();  // closed or cancelled while the source was starting
    }
    return Subscription([listener] { listener->stop(); });
  }

  Subscription listen(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError = {},
                      std::function<void()> onDone = {}) const {
    return listen(Observer<T>{std::move(onValue), std::move(onError), std::move(onDone)});
  }

  // A stream that emits `value` and is done.
  static Stream<T> just(T value) {
    return Stream<T>([value = std::move(value)](Sink<T> sink) {
      sink.add(value);
      sink.close();
      return std::function<void()>{};
    });
  }

  // Drops each value equal to the one delivered before it (per listener).
  Stream<T> distinct() const {
    auto upstream = *this;
    return Stream<T>([upstream](Sink<T> sink) {
      auto last = std::make_shared<std::optional<T>>();
      auto sub = std::make_shared<Subscription>(upstream.listen(
          [sink, last](const T& v) {
            if (*last && **last == v) return;
            *last = v;
            sink.add(v);
          },
          [sink](std::exception_ptr e) { sink.addError(e); }, [sink] { sink.close(); }));
      return std::function<void()>([sub] { sub->cancel(); });
    });
  }

  template <class F>
  auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F, const T&>>> {
    using R = std::decay_t<std::invoke_result_t<F, const T&>>;
    auto upstream = *this;
    return Stream<R>([upstream, f = std::move(f)](Sink<R> sink) {
      auto sub = std::make_shared<Subscription>(upstream.listen(
          [sink, f](const T& v) {
            std::optional<R> mapped;
            try {
              mapped.emplace(f(v));
            } catch (...) {
              sink.addError(std::current_exception());
              return;
            }
            sink.add(*mapped);
          },
          [sink](std::exception_ptr e) { sink.addError(e); }, [sink] { sink.close(); }));
      return std::function<void()>([sub] { sub->cancel(); });
    });
  }

  // Delivers every event on the event loop of `context`'s thread, after the
  // event that produced it; nothing arrives once the listener cancelled or
  // the context is gone.
  Stream<T> queued(QObject* context) const {
    auto upstream = *this;
    QPointer<QObject> ctx(context);
    return Stream<T>([upstream, ctx](Sink<T> sink) {
      auto post = [ctx, sink](std::function<void()> fn) {
        if (!ctx) return;
        detail::postToLoop(ctx.data(), [sink, fn = std::move(fn)] {
          if (sink.isActive()) fn();
        });
      };
      auto sub = std::make_shared<Subscription>(
          upstream.listen([post, sink](const T& v) { post([sink, v] { sink.add(v); }); },
                          [post, sink](std::exception_ptr e) { post([sink, e] { sink.addError(e); }); },
                          [post, sink] { post([sink] { sink.close(); }); }));
      return std::function<void()>([sub] { sub->cancel(); });
    });
  }

 private:
  std::shared_ptr<const Source> source_;
};

// Emits f(latestA, latestB) whenever either side emits once both have a
// value. Errors pass through; done once both sides are done.
template <class A, class B, class F>
auto combineLatest(Stream<A> a, Stream<B> b, F f) -> Stream<std::decay_t<std::invoke_result_t<F, const A&, const B&>>> {
  using R = std::decay_t<std::invoke_result_t<F, const A&, const B&>>;
  return Stream<R>([a, b, f](Sink<R> sink) {
    struct State {
      std::optional<A> lastA;
      std::optional<B> lastB;
      int done = 0;
      Subscription subA, subB;
    };
    auto st = std::make_shared<State>();
    std::weak_ptr<State> weak = st;
    auto publish = [sink, f, weak] {
      auto s = weak.lock();
      if (!s || !s->lastA || !s->lastB) return;
      std::optional<R> out;
      try {
        out.emplace(f(*s->lastA, *s->lastB));
      } catch (...) {
        sink.addError(std::current_exception());
        return;
      }
      sink.add(*out);
    };
    auto onError = [sink](std::exception_ptr e) { sink.addError(e); };
    auto onDone = [sink, weak] {
      if (auto s = weak.lock(); s && ++s->done == 2) sink.close();
    };
    st->subA = a.listen(
        [weak, publish](const A& v) {
          if (auto s = weak.lock()) s->lastA = v;
          publish();
        },
        onError, onDone);
    st->subB = b.listen(
        [weak, publish](const B& v) {
          if (auto s = weak.lock()) s->lastB = v;
          publish();
        },
        onError, onDone);
    return std::function<void()>([st] {
      st->subA.cancel();
      st->subB.cancel();
    });
  });
}

enum class Delivery {
  Sync,    // listeners are called inside add()
  Queued,  // listeners are called from the event loop after add() returned
};

// The sending side of a broadcast stream: every current listener receives
// each event; a listener added later receives only later events, and one that
// listens after close() receives done at once.
template <class T>
class StreamController {
 public:
  explicit StreamController(Delivery delivery = Delivery::Sync) : state_(std::make_shared<State>()) {
    state_->delivery = delivery;
    if (delivery == Delivery::Queued) state_->context = std::make_unique<QObject>();
  }
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  Stream<T> stream() const {
    std::weak_ptr<State> weak = state_;
    return Stream<T>([weak](Sink<T> sink) -> std::function<void()> {
      auto s = weak.lock();
      if (!s) return {};
      if (s->closed) {
        s->dispatch([sink] { sink.close(); });
        return {};
      }
      auto entry = std::make_shared<Sink<T>>(sink);
      s->sinks.push_back(entry);
      return [weak, entry] {
        if (auto s = weak.lock()) std::erase(s->sinks, entry);
      };
    });
  }

  void add(const T& value) {
    broadcast([value](const Sink<T>& s) { s.add(value); });
  }
  void addError(std::exception_ptr error) {
    broadcast([error](const Sink<T>& s) { s.addError(error); });
  }
  // Sends done to every listener; later add() calls are ignored.
  void close() {
    if (state_->closed) return;
    broadcast([](const Sink<T>& s) { s.close(); });
    state_->closed = true;
  }

  bool hasListener() const { return !state_->sinks.empty(); }
  bool isClosed() const { return state_->closed; }

 private:
  struct State {
    Delivery delivery = Delivery::Sync;
    bool closed = false;
    std::unique_ptr<QObject> context;
    std::vector<std::shared_ptr<Sink<T>>> sinks;

    void dispatch(std::function<void()> fn) {
      if (delivery == Delivery::Sync) {
        fn();
      } else {
        detail::postToLoop(context.get(), std::move(fn));
      }
    }
  };

  void broadcast(const std::function<void(const Sink<T>&)>& send) {
    if (state_->closed) return;
    // A snapshot: listeners added during delivery wait for the next event,
    // listeners cancelled during delivery are skipped by their sink.
    const auto snapshot = state_->sinks;
    for (const auto& entry : snapshot) {
      state_->dispatch([entry, send] { send(*entry); });
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace qv
