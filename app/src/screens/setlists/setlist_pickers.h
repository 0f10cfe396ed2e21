#pragma once

// The two pickers between songs and setlists, on the search-and-list
// picker frame: "Add to setlist" chooses (or creates) one setlist of the
// band, "Add songs" checks any number of the band's songs; and
// addSongsToSetlist, the song library's and the chart view's way to
// append songs to a setlist through the first.
//
// Thread: the UI thread. Every step after a wait checks that the calling
// screen is still there and otherwise stops without a message.

#include "records/setlist.h"
#include "records/song.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class Repositories;

// The chosen or newly created setlist, or none when cancelled. With
// `canCreate` the list ends with the create row ("New setlist...", Ctrl+N).
QCoro::Task<std::optional<Setlist>> showAddToSetlistDialog(QWidget* context, QString bandId, bool canCreate,
                                                           std::shared_ptr<const Repositories> repositories);

// The checked songs in the picker's title order, or none when cancelled.
// Songs in `onSetlist` are hidden until "Show all" and carry a mark.
QCoro::Task<std::optional<QList<SongSummary>>> showSongPickerDialog(QWidget* context, QString bandId,
                                                                    QSet<QString> onSetlist,
                                                                    std::shared_ptr<const Repositories> repositories);

// Appends `songs` (in the given order) to a setlist the user picks, then
// confirms 'Added "<title>" to "<setlist>"' or 'Added <n> songs to
// "<setlist>"'. Nothing without songs or without the right to edit
// setlists. The setlist is read again after the picker closed, so that a
// band member's change made meanwhile is kept. A refused limit is shown
// with its own text and nothing is saved; other failures reach the caller.
QCoro::Task<> addSongsToSetlist(QWidget* context, QString bandId, std::shared_ptr<const Repositories> repositories,
                                QList<SongSummary> songs, bool canCreate = true);

// The confirmation of addSongsToSetlist.
QString addedToSetlistMessage(const QList<SongSummary>& songs, const QString& setlistName);

}  // namespace qv
