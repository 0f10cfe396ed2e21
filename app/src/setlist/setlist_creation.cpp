/*
 * Builds a NewSetlist from the caller's values, awaits its storing and turns a refused limit into
 * a message and an empty result.
 */
#include "setlist/setlist_creation.h"

#include "core/background_task.h"
#include "records/entity_limits.h"
#include "records/local_identity.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"

namespace qv {

QList<SetlistEntry> newSetlistEntries() { return {SetlistEntry::breakEntry(QStringLiteral("Set 1"), 0)}; }

QCoro::Task<std::optional<Setlist>> tryCreateSetlist(const Repositories& repositories, QString bandId,
                                                     QList<SetlistEntry> entries, QString name, QObject* owner,
                                                     ShowSetlistMessage showMessage) {
  // Taken before the first suspension, since owner may be destroyed during the await and a raw
  // pointer would not show it.
  const StillThere ownerThere(owner);
  NewSetlist setlist{
      .bandId = std::move(bandId),
      .entries = std::move(entries),
      .name = std::move(name),
      .updatedBy = currentUpdatedBy(),
  };
  // Keeps the text past the handler, where the exception ends, so that the message is shown after
  // it.
  std::optional<QString> refusal;
  try {
    auto creating = repositories.setlists().create(std::move(setlist));
    Setlist created = co_await creating;
    co_return created;
  } catch (const InputLimitException& error) {
    refusal = error.message();
  }
  if (ownerThere && showMessage) showMessage(*refusal);
  co_return std::nullopt;
}

}  // namespace qv
