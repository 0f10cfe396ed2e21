/*
 * Overwrites a document with a marker, reads it back to see that this very marker stands, and only
 * then runs the caller's clean-up. Failures of the write and the read-back become outcomes instead
 * of exceptions, while a failed clean-up changes nothing in the result.
 */
#include "sync/remote/band_erasure.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "sync/remote/time_limit.h"

#include <exception>

namespace qv {

ValueMap erasureMarkerFields(qint64 updatedAtMs, const QString& updatedBy) {
  ValueMap marker;
  marker.set(kErasedField, Value(true));
  marker.set(QStringLiteral("deleted"), Value(true));
  marker.set(QStringLiteral("updatedAt"), Value(updatedAtMs));
  marker.set(QStringLiteral("updatedBy"), Value(updatedBy));
  return marker;
}

namespace {

QString erasePrefix(const QString& bandId, const QString& docId) {
  return QStringLiteral("Erase ") + bandId + u'/' + docId;
}

// The marker this erasure wrote, and no other.
RemoteFieldTest isOwnMarker(ValueMap marker) {
  // The closure owns its copy of the marker, so it stays valid for as long as the reader keeps the
  // test. Time and author tell this erasure's marker from one written by another device; a key
  // missing on both sides counts as equal.
  return [marker = std::move(marker)](const ValueMap& fields) {
    const auto same = [&](const char16_t* key) {
      const Value* a = fields.get(QStringView(key).toString());
      const Value* b = marker.get(QStringView(key).toString());
      return (a ? *a : Value()) == (b ? *b : Value());
    };
    return isErasedRemoteDoc(fields) && same(u"updatedAt") && same(u"updatedBy");
  };
}

// `cleanup` is taken by value so that the callable lives in this coroutine's frame while the task
// it made is running.
QCoro::Task<> runCleanup(std::function<QCoro::Task<>()> cleanup, OneShotTimers& timers) {
  try {
    auto running = withTimeLimit(cleanup(), kEraseCleanupLimit, timers);
    co_await running;
  } catch (...) {
    // The artwork left behind is an orphan for the next clean-up; the
    // erasure itself stands.
  }
}

}  // namespace

QCoro::Task<EraseOutcome> eraseRemoteDoc(ServerDocReader& reader, QString bandId, QString docId,
                                         std::function<QCoro::Task<>()> cleanup, QString updatedBy,
                                         OneShotTimers& timers) {
  const ValueMap marker = erasureMarkerFields(wholeSecondNow().toMSecsSinceEpoch(), updatedBy);
  bool written = false;
  try {
    auto replacing = reader.replaceFields(bandId, docId, marker, kEraseMarkerWriteLimit);
    written = co_await replacing;
  } catch (const EraseRefused&) {
    co_return EraseOutcome::Refused;
  } catch (...) {
    debugLog(erasePrefix(bandId, docId) + QStringLiteral(" write uncertain: ") +
             describeException(std::current_exception()));
    co_return EraseOutcome::Unknown;
  }
  // When replaceFields gives false, the read-back is skipped and the erasure goes on to the
  // clean-up as done.
  if (written) {
    std::optional<ValueMap> confirmed;
    try {
      auto reading =
          withTimeLimit(reader.confirmWrite(bandId, docId, isOwnMarker(marker)), kEraseReadBackLimit, timers);
      confirmed = co_await reading;
    } catch (...) {
      debugLog(erasePrefix(bandId, docId) + QStringLiteral(" failed: ") + describeException(std::current_exception()));
      co_return EraseOutcome::Unknown;
    }
    // No accepted document came back, so the marker on the server is not this one, and the
    // clean-up must not run.
    if (!confirmed) co_return EraseOutcome::Refused;
  }
  if (cleanup) {
    auto cleaning = runCleanup(std::move(cleanup), timers);
    co_await cleaning;
  }
  co_return EraseOutcome::Erased;
}

}  // namespace qv
