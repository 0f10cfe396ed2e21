#pragma once

// The newest update time of a band's live songs, setlists and notes, as the
// Members card judges how fresh each member's copy is.
//
// Thread: the UI thread (the listening thread of the repositories' watches).

#include "core/stream.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

class Repositories;

// A cold stream over three optional times: each listen listens to all
// three; once each has answered, and after every later answer, it emits
// the latest of the present times, or none when all three are empty. An
// error of one input is passed on, and nothing more is emitted until that
// input answers again. Cancelling ends all three listens.
Stream<std::optional<QDateTime>> newestOfThree(Stream<std::optional<QDateTime>> first,
                                               Stream<std::optional<QDateTime>> second,
                                               Stream<std::optional<QDateTime>> third);

// newestOfThree over the band's songs, setlists and notes watches.
// `repositories` is kept alive by the stream.
Stream<std::optional<QDateTime>> latestContentChange(std::shared_ptr<const Repositories> repositories, QString bandId);

}  // namespace qv
