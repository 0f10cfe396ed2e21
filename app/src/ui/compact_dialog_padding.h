#pragma once

#include <QMarginsF>

namespace qv {

// The body padding of floating dialogs: 16 left and right, 8 top and bottom.
QMarginsF compactDialogContentPadding();

}  // namespace qv
