#pragma once

// The newest update time of a band's live songs, setlists and notes, as one
// stream over the three repositories' watches.

#include "core/stream.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

class Repositories;

// Each listen subscribes to the three watches and emits, once all three
// have delivered, the latest of their present values (none when all are
// empty), again at every later delivery. An error of one watch is passed on
// and nothing is emitted until that watch delivers again. Cancelling ends
// the three. UI thread; the repositories outlive the listeners.
Stream<std::optional<QDateTime>> latestContentChange(const Repositories& repositories, const QString& bandId);

}  // namespace qv
