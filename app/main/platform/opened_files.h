#pragma once

// Files the desktop asked the program to open (the %F of its desktop
// entry): those of this start, and those a later start hands over, become
// the pending import, which the home view takes once the library shows.
//
// Thread: the UI thread, with the application running.

#include <QList>
#include <QStringList>
#include <QUrl>

struct QvHostContext;

namespace qv {

// The local file URIs among `uris`, in order; anything else is dropped.
QList<QUrl> openedFileUrls(const QStringList& uris);

// Sets the pending import to the files of this start (when there are any)
// and to those of every later hand-over.
void takeOpenedFiles(const QvHostContext& host);

}  // namespace qv
