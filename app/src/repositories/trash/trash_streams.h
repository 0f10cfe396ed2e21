#pragma once

#include "core/stream.h"
#include "repositories/trash/trashed_item.h"

#include <QList>
#include <QString>

namespace qv {

class Repositories;

// The band's trash as one list: its deleted songs and setlists, newest
// update first, then by title or name (UTF-16 code units, so "B" before
// "a"), then by id, whatever their kinds. A broadcast stream: the first
// listener subscribes to the two trash watches of the band, the last one
// leaving cancels both. Nothing is emitted until both have delivered; then
// each new list of either gives one new list. Errors of either watch pass
// on to the listeners. UI thread; `repositories` must outlive the listeners.
Stream<QList<TrashedItem>> watchTrash(const Repositories& repositories, const QString& bandId);

// Whether the band's trash holds anything, over the count of trashed songs
// and the list of trashed setlists, broadcast like watchTrash. Equal values
// are emitted again; errors pass on.
Stream<bool> watchTrashHasItems(const Repositories& repositories, const QString& bandId);

}  // namespace qv
