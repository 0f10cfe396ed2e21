/*
 * Returns a fixed margin, given as left, top, right, bottom.
 */
#include "ui/compact_dialog_padding.h"

namespace qv {

QMarginsF compactDialogContentPadding() { return {16, 8, 16, 8}; }

}  // namespace qv
