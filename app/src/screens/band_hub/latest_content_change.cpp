#include "screens/band_hub/latest_content_change.h"

#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <array>

namespace qv {

namespace {

struct Combined {
  std::array<std::optional<QDateTime>, 3> values;
  std::array<bool, 3> delivered{false, false, false};
  std::array<Subscription, 3> watches;

  std::optional<std::optional<QDateTime>> latest() const {
    std::optional<QDateTime> newest;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!delivered[i]) return std::nullopt;
      if (values[i] && (!newest || *values[i] > *newest)) newest = values[i];
    }
    return newest;
  }
};

}  // namespace

Stream<std::optional<QDateTime>> newestOfThree(Stream<std::optional<QDateTime>> first,
                                               Stream<std::optional<QDateTime>> second,
                                               Stream<std::optional<QDateTime>> third) {
  const std::array<Stream<std::optional<QDateTime>>, 3> inputs{std::move(first), std::move(second), std::move(third)};
  return Stream<std::optional<QDateTime>>([inputs](Sink<std::optional<QDateTime>> sink) {
    auto combined = std::make_shared<Combined>();
    const std::weak_ptr<Combined> weak = combined;
    for (size_t i = 0; i < inputs.size(); ++i) {
      combined->watches[i] = inputs[i].listen(
          [weak, sink, i](const std::optional<QDateTime>& value) {
            const std::shared_ptr<Combined> state = weak.lock();
            if (!state) return;
            state->values[i] = value;
            state->delivered[i] = true;
            if (const auto latest = state->latest()) sink.add(*latest);
          },
          [weak, sink, i](std::exception_ptr error) {
            if (const std::shared_ptr<Combined> state = weak.lock()) state->delivered[i] = false;
            sink.addError(error);
          });
    }
    return std::function<void()>([combined] {
      for (Subscription& watch : combined->watches) watch.cancel();
    });
  });
}

Stream<std::optional<QDateTime>> latestContentChange(std::shared_ptr<const Repositories> repositories, QString bandId) {
  // Each listen starts its own watches; the aggregate stays alive with it.
  return Stream<std::optional<QDateTime>>([repositories, bandId](Sink<std::optional<QDateTime>> sink) {
    auto subscription = std::make_shared<Subscription>(
        newestOfThree(repositories->songs().watchLatestUpdatedAt(bandId),
                      repositories->setlists().watchLatestUpdatedAt(bandId),
                      repositories->notes().watchLatestUpdatedAt(bandId))
            .listen([sink](const std::optional<QDateTime>& value) { sink.add(value); },
                    [sink](std::exception_ptr error) { sink.addError(error); }, [sink] { sink.close(); }));
    return std::function<void()>([repositories, subscription] { subscription->cancel(); });
  });
}

}  // namespace qv
