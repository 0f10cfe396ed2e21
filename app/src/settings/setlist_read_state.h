#pragma once

#include "core/stream.h"
#include "records/setlist.h"
#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <memory>

namespace qv {

// Which setlists the user has seen since their last change, on this library:
// per setlist id, the update time the user last viewed. Stored as one
// compact JSON object under "setlist_last_viewed" in the settings table,
// each time as ISO-8601 text with milliseconds in the time's own zone ("Z"
// for UTC, no suffix for local time).
//
// A snapshot: immutable, cheap to copy. Screens replace theirs with the
// result of each markViewed.
class SetlistReadState {
 public:
  // No views recorded.
  SetlistReadState() = default;

  // The stored state; empty when the row is absent or unreadable (text that
  // is not a JSON object). Members whose value is no date-time text are
  // skipped. Table errors reach the caller. UI thread.
  static QCoro::Task<SetlistReadState> load(std::shared_ptr<const SettingsRepository> repository);

  // Records that `setlistId` was seen at `updatedAt`: reads the row, sets
  // that member, writes the row and gives the new state. Views recorded by
  // any caller of the process are queued one after another, so none loses
  // another's member; a failure reaches only its caller. UI thread.
  static QCoro::Task<SetlistReadState> markViewed(std::shared_ptr<const SettingsRepository> repository,
                                                  QString setlistId, QDateTime updatedAt);

  // Every state a markViewed wrote, to each listener of the process, before
  // that markViewed's caller resumes: a screen that did not record the view
  // (the Setlists tab behind a detail screen whose last save records its
  // view after the screen closed) takes it. UI thread.
  static Stream<SetlistReadState> recorded();

  // True when no view is held for the setlist's id, or the held time is not
  // the same instant as its update time (zones do not matter).
  bool isUnread(const Setlist& setlist) const;

  // The viewed update times by setlist id, in stored order.
  const OrderedMap<QString, QDateTime>& viewed() const { return viewed_; }

 private:
  explicit SetlistReadState(OrderedMap<QString, QDateTime> viewed) : viewed_(std::move(viewed)) {}
  static QCoro::Task<SetlistReadState> recordView(std::shared_ptr<const SettingsRepository> repository,
                                                  QString setlistId, QDateTime updatedAt);

  OrderedMap<QString, QDateTime> viewed_;
};

// The stored text of a time: "2026-03-07T14:05:09.000Z" for UTC,
// "2026-03-07T14:05:09.000" for local time; a time in any other zone is
// written as the same instant in UTC. Pure.
QString viewedTimeText(const QDateTime& time);

}  // namespace qv
