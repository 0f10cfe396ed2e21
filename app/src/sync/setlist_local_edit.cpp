/*
 * Saves a screen's entry edit by merging it three ways with the stored setlist inside one
 * transaction. The public method wraps copies of its arguments in an action, and runInTransaction
 * hands that action the repositories bound to the transaction, through which the row is read,
 * merged and written back.
 */
#include "sync/setlist_local_edit.h"

#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "sync/setlist_entries_merge.h"

namespace qv {
namespace {

Value entryMaps(const QList<SetlistEntry>& entries) {
  ValueList list;
  list.reserve(entries.size());
  for (const SetlistEntry& entry : entries) list.emplace_back(entry.toJson());
  return Value(std::move(list));
}

QCoro::Task<std::optional<Setlist>> writeEntriesEdit(const Repositories& bound, QList<SetlistEntry> base,
                                                     QList<SetlistEntry> edited, QString setlistId, QString updatedBy) {
  auto reading = bound.setlists().getById(setlistId);
  const std::optional<Setlist> stored = co_await reading;
  if (!stored) co_return std::nullopt;
  // The stored row takes the server's place in the merge: an entry changed both on the screen and
  // in the store keeps the stored version, and one removed on either side stays removed.
  const Value merged = mergeSetlistEntries(entryMaps(base), entryMaps(edited), entryMaps(stored->entries));
  QList<SetlistEntry> entries;
  for (const Value& entry : merged.toList()) entries.push_back(SetlistEntry::fromJson(entry));
  // Built on the row just read, so fields other than the entries and the editor keep their stored
  // values.
  auto writing = bound.setlists().update(stored->copyWith({.entries = entries, .updatedBy = updatedBy}));
  std::optional<Setlist> written = co_await writing;
  co_return written;
}

}  // namespace

QCoro::Task<std::optional<Setlist>> SetlistLocalEdit::updateEntriesEdit(const Repositories& repositories,
                                                                        QList<SetlistEntry> base,
                                                                        QList<SetlistEntry> edited, QString setlistId,
                                                                        QString updatedBy) {
  auto action = [base, edited, setlistId, updatedBy](const Repositories& bound) {
    return writeEntriesEdit(bound, base, edited, setlistId, updatedBy);
  };
  auto running = repositories.runInTransaction(std::move(action));
  std::optional<Setlist> stored = co_await running;
  co_return stored;
}

}  // namespace qv
