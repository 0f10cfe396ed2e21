#pragma once

// The name prompt every place that makes or renames a setlist uses, and
// the default name of a duplicate.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

class QWidget;

namespace qv {

// The shared text prompt with `title`, a "Name" field holding `initialText`
// (all of it selected with `preselect` when not empty) and `confirmLabel`.
// Gives the text exactly as typed, or none when cancelled; callers trim it
// and treat an empty result as a cancel.
QCoro::Task<std::optional<QString>> promptForSetlistName(QWidget* context, QString initialText, QString title,
                                                         QString confirmLabel = QStringLiteral("Save"),
                                                         bool preselect = false);

// `name` cut to its first 115 UTF-16 units when longer (114 when the cut
// would split a surrogate pair), then " copy": never over the 120-unit
// name limit.
QString duplicateSetlistDefaultName(const QString& name);

}  // namespace qv
