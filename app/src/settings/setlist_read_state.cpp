/*
 * Remembers which update time of each setlist was last seen, all in one settings row. Loading
 * passes the row through decode; recording a view runs read, change and encode as one job on a
 * process-wide queue, then sends the new state to the listeners of recorded(). States are separate
 * copies, so one already held does not change when a view is recorded.
 */
#include "settings/setlist_read_state.h"

#include "core/errors.h"
#include "core/plain_value.h"
#include "core/serial_chain.h"

namespace qv {

namespace {

QString rowKey() { return QStringLiteral("setlist_last_viewed"); }

SerialChain& writeQueue() {
  static SerialChain queue;
  return queue;
}

// Allocated once and never deleted, so it stays usable while other statics are destroyed at exit.
StreamController<SetlistReadState>& recordedViews() {
  static auto* views = new StreamController<SetlistReadState>();
  return *views;
}

OrderedMap<QString, QDateTime> decode(const std::optional<QString>& stored) {
  OrderedMap<QString, QDateTime> viewed;
  if (!stored) return viewed;
  Value json;
  try {
    json = parseJson(*stored);
  } catch (const FormatError&) {
    return viewed;
  }
  if (!json.isMap()) return viewed;
  for (const auto& [id, value] : json.toMap()) {
    if (!value.isString()) continue;
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (time.isValid()) viewed.set(id, time);
  }
  return viewed;
}

QString encode(const OrderedMap<QString, QDateTime>& viewed) {
  ValueMap members;
  for (const auto& [id, time] : viewed) members.set(id, Value(viewedTimeText(time)));
  return writeJson(Value(std::move(members)));
}

}  // namespace

QString viewedTimeText(const QDateTime& time) {
  const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
  // Local time keeps its clock reading without a suffix. Other zones go through UTC: 14:05:09 at
  // +02:00 becomes "2026-03-07T12:05:09.000Z".
  if (time.timeSpec() == Qt::LocalTime) return time.toString(format);
  return time.toUTC().toString(format) + u'Z';
}

QCoro::Task<SetlistReadState> SetlistReadState::load(std::shared_ptr<const SettingsRepository> repository) {
  const std::optional<QString> stored = co_await repository->get(rowKey());
  co_return SetlistReadState(decode(stored));
}

QCoro::Task<SetlistReadState> SetlistReadState::markViewed(std::shared_ptr<const SettingsRepository> repository,
                                                           QString setlistId, QDateTime updatedAt) {
  // The queue holds the whole read-change-write. If it throws, the add below is skipped, so
  // listeners hear only of states that were stored.
  QCoro::Task<SetlistReadState> queued = writeQueue().run<SetlistReadState>(
      [repository, setlistId, updatedAt] { return recordView(repository, setlistId, updatedAt); });
  SetlistReadState written = co_await std::move(queued);
  recordedViews().add(written);
  co_return written;
}

Stream<SetlistReadState> SetlistReadState::recorded() { return recordedViews().stream(); }

QCoro::Task<SetlistReadState> SetlistReadState::recordView(std::shared_ptr<const SettingsRepository> repository,
                                                           QString setlistId, QDateTime updatedAt) {
  // Read afresh instead of taken from a caller's snapshot, which may lack members recorded since.
  const std::optional<QString> stored = co_await repository->get(rowKey());
  OrderedMap<QString, QDateTime> viewed = decode(stored);
  viewed.set(setlistId, updatedAt);
  co_await repository->set(rowKey(), encode(viewed));
  co_return SetlistReadState(std::move(viewed));
}

bool SetlistReadState::isUnread(const Setlist& setlist) const {
  const QDateTime* seen = viewed_.get(setlist.id);
  // Tests for inequality, not order: a held time later than the update time also counts as unread.
  return !seen || seen->toMSecsSinceEpoch() != setlist.updatedAt.toMSecsSinceEpoch();
}

}  // namespace qv
