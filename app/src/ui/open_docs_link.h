#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

class QWidget;

namespace qv {

// Opens the user-guide page at `path` ("/user-guide/shared-audio/"): the
// guide site's address followed directly by the path, through
// launchExternalUrl with its defaults. UI thread.
QCoro::Task<bool> openDocsLink(QWidget* context, QString path);

}  // namespace qv
