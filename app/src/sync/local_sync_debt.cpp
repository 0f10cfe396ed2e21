/*
 * Combines the dirty counts of songs, setlists and notes into one yes-or-no stream. Listening
 * subscribes to the three counts and keeps the latest value of each in a shared State; once all
 * are there, a new count yields a fresh answer, and distinct() drops repeats.
 */
#include "sync/local_sync_debt.h"

#include "repositories/note_sync_store.h"
#include "repositories/repositories.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"

#include <array>
#include <optional>

namespace qv {

Stream<bool> watchLocalSyncDebt(const Repositories& repositories, QString bandId) {
  const std::array<Stream<qint64>, 3> counts = {repositories.songSync().watchDirtyCount(bandId),
                                                repositories.setlistSync().watchDirtyCount(bandId),
                                                repositories.noteSync().watchDirtyCount(bandId)};
  return Stream<bool>([counts](Sink<bool> sink) -> std::function<void()> {
           struct State {
             std::array<std::optional<qint64>, 3> latest;
             std::array<Subscription, 3> subs;
           };
           auto state = std::make_shared<State>();
           // The state owns the subscriptions, so their callbacks hold it weakly to avoid a
           // circle; the cancel function returned below keeps it alive.
           std::weak_ptr<State> weak = state;
           for (std::size_t i = 0; i < counts.size(); ++i) {
             state->subs[i] = counts[i].listen(
                 [weak, sink, i](const qint64& count) {
                   const auto s = weak.lock();
                   if (!s) return;
                   s->latest[i] = count;
                   bool any = false;
                   for (const auto& slot : s->latest) {
                     // Counts of 0, none and 3 give no answer yet; 0, 0 and 3 give true.
                     if (!slot) return;
                     any = any || *slot > 0;
                   }
                   sink.add(any);
                 },
                 [sink](std::exception_ptr error) { sink.addError(error); });
           }
           // Cancelling is synchronous here, so one after another is in order.
           return [state] {
             for (Subscription& sub : state->subs) sub.cancel();
           };
         })
      .distinct();
}

}  // namespace qv
