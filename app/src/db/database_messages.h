#pragma once

#include <QString>

namespace qv {

// The state-error texts of the database layer. Start-up and the exit guard
// compare against them, so they are kept in one place.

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

}  // namespace qv
