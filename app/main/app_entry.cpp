/*
 * Checks the host's context, hands its channels, opened files and join links to the module, and
 * only then starts the interface in the host's window.
 */
#include "main/app_entry.h"

#include "main/platform/host_channels.h"
#include "main/platform/launch_join_links.h"
#include "main/platform/opened_files.h"
#include "main/startup/launch.h"

#include <QMainWindow>

extern "C" QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host) {
  // The version is compared before the window fields are read, because the layout of the struct
  // depends on it.
  if (!host || host->version != QV_APP_ENTRY_VERSION || !host->window || !host->hostWindow) return 1;
  qv::setHostChannels(host->channels);
  qv::takeOpenedFiles(*host);
  qv::takeJoinLinks(*host);
  host->window->setWindowTitle(QStringLiteral("Quorvella"));
  return qv::startQuorvella(host->window, host->hostWindow) ? 0 : 1;
}
