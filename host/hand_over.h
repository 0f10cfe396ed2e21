#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qv::host {

// How long the second start waits for a running instance that has its lock
// but no server yet.
struct HandOverLimits {
  int pollIntervalMs = 50;
  int maxPolls = 200;
  int stepMs = 2000;  // connect, ping and acknowledgement, each
};

// The text of the warning shown when the running instance does not answer.
inline constexpr char16_t kNotRespondingCaption[] = u"Quorvella";
inline constexpr char16_t kNotRespondingText[] =
    u"Quorvella is already running but not responding. Close it (or end it in the system monitor, or with kill) and "
    u"try again.";

// Hands this start over to the instance listening at `serverPath`: connects
// (polling while it is still starting), pings, sends `link` (or nothing,
// which only brings the window forward) with the desktop's
// `activationToken` (activationTokenOf) and waits for the acknowledgement.
// Returns false when the instance never answered in time. Blocks the
// calling thread; runs before any window exists.
bool handOverToRunningInstance(const QString& serverPath, const std::optional<QByteArray>& link,
                               const std::optional<QByteArray>& activationToken, const HandOverLimits& limits = {});

// The same hand-over carrying the files this start was asked to open (the
// encoded file URIs of openedFilesOf) instead of a link.
bool handOverFilesToRunningInstance(const QString& serverPath, const QList<QByteArray>& fileUris,
                                    const std::optional<QByteArray>& activationToken,
                                    const HandOverLimits& limits = {});

// The warning box of a failed hand-over, on standard error where no screen
// can show it (the offscreen platform). Returns when it is dismissed.
void showNotRespondingWarning();

}  // namespace qv::host
