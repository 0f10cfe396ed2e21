#include "main/app_entry.h"

#include "main/root_view.h"

#include <QMainWindow>

extern "C" QV_APP_EXPORT int quorvella_app_main(const QvHostContext* host) {
  if (!host || host->version != QV_APP_ENTRY_VERSION || !host->window) return 1;
  host->window->setWindowTitle(QStringLiteral("Quorvella"));
  host->window->setCentralWidget(new qv::RootView(host->window));
  return 0;
}
