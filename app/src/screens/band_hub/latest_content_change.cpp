/*
 * Folds three watches of a band into one time. Each listen makes its own slots and subscriptions,
 * held by shared pointers that the callbacks and the returned cancel function copy, so they
 * outlive the listen call. A delivery fills its slot and then recomputes the maximum over all
 * three.
 */
#include "screens/band_hub/latest_content_change.h"

#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <array>

namespace qv {

Stream<std::optional<QDateTime>> latestContentChange(const Repositories& repositories, const QString& bandId) {
  const Repositories* repos = &repositories;
  return Stream<std::optional<QDateTime>>([repos, bandId](Sink<std::optional<QDateTime>> sink) {
    struct Input {
      bool delivered = false;
      std::optional<QDateTime> value;
    };
    auto inputs = std::make_shared<std::array<Input, 3>>();
    auto emitLatest = [inputs, sink] {
      std::optional<QDateTime> latest;
      for (const Input& input : *inputs) {
        // One slot still waiting holds back the whole emission, so a partial maximum never goes
        // out.
        if (!input.delivered) return;
        // A delivered none passes the check above but doesn't compete: songs 10:00, setlists none,
        // notes 12:00 gives 12:00.
        if (input.value && (!latest || *input.value > *latest)) latest = input.value;
      }
      sink.add(latest);
    };
    const std::array<Stream<std::optional<QDateTime>>, 3> watches{repos->songs().watchLatestUpdatedAt(bandId),
                                                                  repos->setlists().watchLatestUpdatedAt(bandId),
                                                                  repos->notes().watchLatestUpdatedAt(bandId)};
    auto subscriptions = std::make_shared<std::array<Subscription, 3>>();
    for (std::size_t i = 0; i < watches.size(); ++i) {
      (*subscriptions)[i] = watches[i].listen(
          [inputs, emitLatest, i](const std::optional<QDateTime>& value) {
            (*inputs)[i] = {true, value};
            emitLatest();
          },
          [inputs, sink, i](std::exception_ptr error) {
            (*inputs)[i].delivered = false;
            sink.addError(error);
          });
    }
    // Capturing the array keeps the subscriptions alive until the stream drops this function.
    return std::function<void()>([subscriptions] {
      for (Subscription& subscription : *subscriptions) subscription.cancel();
    });
  });
}

}  // namespace qv
