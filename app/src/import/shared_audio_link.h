#pragma once

#include "import/import_hosts.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace qv {

// The hosts of the cloud drives, by role, lower case. The defaults are the
// services' own; tests hand in loopback names.
struct SharedAudioHosts {
  QString dropboxWeb = kDropboxWebHost.toString();
  QString dropboxWww = kDropboxWwwHost.toString();
  QString dropboxContent = kDropboxContentHost.toString();
  QString googleDrive = kGoogleDriveHost.toString();
  QString oneDrive = kOneDriveHost.toString();
  QString oneDriveShortLink = kOneDriveShortLinkHost.toString();
};

// What checking an audio link found.
enum class SharedAudioLinkStatus {
  audio,        // the link delivers audio
  webPage,      // a web page, or nothing recognisably audio
  unavailable,  // cannot tell: offline, an error, the time limit, no web link
};

// The text as an http or https address with a host (strictly parsed), or
// none. Imported and pasted links are trusted only in this form.
std::optional<QUrl> webAddress(const QString& text);

// The direct-download form of a Dropbox, Google Drive or OneDrive share
// link; any other text (short links included) comes back unchanged. Pure;
// any thread; never fails.
QString rewriteSharedAudioLink(const QString& link, const SharedAudioHosts& hosts = {});

// "Dropbox", "Google Drive", "OneDrive" or "Audio", by the link's host.
QString sharedAudioService(const QString& link, const SharedAudioHosts& hosts = {});

// The link editor's line for a check's result, or none without one.
std::optional<QString> sharedAudioStatusMessage(std::optional<SharedAudioLinkStatus> status, const QString& link,
                                                const SharedAudioHosts& hosts = {});

// The longest a check may take.
inline constexpr std::chrono::milliseconds kSharedAudioCheckLimit{5000};

// Whether the rewritten link delivers audio: one GET of "bytes=0-511",
// at most 5 redirects and never from https to http, the content type, the
// status and at most the body's first 16 bytes (the reply is dropped as
// soon as they are in). A link that is no http(s) address with a host
// sends nothing. Every error, refused redirect or the time limit gives
// `unavailable`, and a late answer changes nothing; never fails. Without a
// `client` the check makes its own and deletes it when it ends; a passed
// client is never deleted (only the check's reply is aborted) and must
// outlive the task. UI thread.
QCoro::Task<SharedAudioLinkStatus> checkSharedAudioLink(QString link, QNetworkAccessManager* client = nullptr,
                                                        std::chrono::milliseconds timeout = kSharedAudioCheckLimit,
                                                        SharedAudioHosts hosts = {});

}  // namespace qv
