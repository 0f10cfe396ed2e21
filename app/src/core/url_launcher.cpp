/*
 * Passes addresses to the desktop's handler and returns its answer.
 */
#include "core/url_launcher.h"

#include <QDesktopServices>

namespace qv {

QCoro::Task<bool> QtUrlLauncher::openExternal(QUrl url) { co_return QDesktopServices::openUrl(url); }

}  // namespace qv
