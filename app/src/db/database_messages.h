#pragma once

#include "core/errors.h"

#include <QString>

namespace qv {

// The state-error texts of the database layer, kept in one place, and the
// typed errors that carry the ones the exit guard knows.

// A statement or an open after close() began.
inline QString reopenAfterCloseMessage() { return QStringLiteral("Can't re-open a database after closing it."); }

// An open once the exit teardown has begun.
inline QString reopenDuringExitMessage() {
  return QStringLiteral("Can't re-open a database after closing it (exit in flight).");
}

// A request handed to a worker that had already stopped.
inline QString channelClosedMessage() { return QStringLiteral("Channel was closed before receiving a response"); }

// A statement through a transaction handle whose transaction is over.
inline QString transactionEndedMessage() { return QStringLiteral("This transaction has already ended."); }

// A statement, watch or open refused because the database was closed or exit
// began; its message is reopenAfterCloseMessage or reopenDuringExitMessage.
class DatabaseClosedError : public StateError {
 public:
  using StateError::StateError;
};

// A request handed to a worker that had already stopped; its message is
// channelClosedMessage.
class WorkerChannelClosedError : public StateError {
 public:
  explicit WorkerChannelClosedError(std::source_location where = std::source_location::current())
      : StateError(channelClosedMessage(), where) {}
};

// A database file the layer refuses to open and leaves as it found it: not
// a database of this program, written by a newer version, damaged, or one
// that cannot be written. The message names the file and the cause.
class RefusedDatabaseError : public QvError {
 public:
  using QvError::QvError;
};

}  // namespace qv
