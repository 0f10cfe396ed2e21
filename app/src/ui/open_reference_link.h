#pragma once

#include "reference/reference_links.h"

#include <qcoro/qcorotask.h>
#include <QString>

class QWidget;

namespace qv {

// Opens a song's Spotify or YouTube link outside the application, through
// launchExternalUrl: for Spotify the app's own link form when `probe` says
// the app is there, else the web page. When the link cannot be opened
// (refused by referenceLaunchUri or by the launcher), the message bar of
// `context`'s window shows "Couldn't open " followed by "Spotify" or
// "YouTube"; nothing is shown once `context` is gone or without a message
// host. UI thread.
QCoro::Task<> openReferenceLink(QWidget* context, ReferenceLink kind, QString link,
                                UriLaunchProbe& probe = systemUriLaunchProbe());

}  // namespace qv

namespace qv {

// A Spotify search for `text` outside the application: the app's search
// when `probe` says the app is there, else the web search; while `context`
// is still there, opened with launchExternalUrl and its default failure
// message.
QCoro::Task<> openSpotifySearch(QWidget* context, QString text, UriLaunchProbe& probe = systemUriLaunchProbe());

}  // namespace qv
