#pragma once

#include "records/setlist.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

class Repositories;

// The entries of a setlist made from scratch: the break "Set 1" at order 0.
QList<SetlistEntry> newSetlistEntries();

// Shows a refusal to the user (the screen's validation message).
using ShowSetlistMessage = std::function<void(const QString& message)>;

// Stores a new setlist of the band with `name` and `entries`, by
// currentUpdatedBy() ("local-user" before sign-in), and gives it back
// (fresh UUID, updated now, live). A refused field limit is shown with
// `showMessage` while `owner` still exists and gives none; nothing is
// written then. Any other error reaches the caller. UI thread; the
// repositories are not used once the call has suspended.
QCoro::Task<std::optional<Setlist>> tryCreateSetlist(const Repositories& repositories, QString bandId,
                                                     QList<SetlistEntry> entries, QString name, QObject* owner,
                                                     ShowSetlistMessage showMessage);

}  // namespace qv
