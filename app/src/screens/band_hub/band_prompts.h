#pragma once

// The hub's create and join dialogs as the band-and-name dialog shows them,
// the wording of a failed join, and who may rename a band from the detail
// pane.
//
// Thread: the UI thread.

#include "screens/band_hub/band_name_dialog.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace qv::detail {

// Joins with (code, name): none on success, else the text to show under
// the code field.
using JoinSubmit = std::function<QCoro::Task<std::optional<QString>>(QString code, QString name)>;

// "New band": a band name ("Enter a band name" when empty) and the user's
// name in the band, confirmed by "Create".
BandAndNamePromptInputs createPromptInputs(QString initialName);
// "Join a band": a band code typed or pasted as a join link, taken through
// extractJoinCode ("The band code is 6 characters" unless it then has 6),
// the user's name, "Join", the terms line for joining, and `submit`.
BandAndNamePromptInputs joinPromptInputs(JoinSubmit submit, QString initialCode, QString initialName);

QCoro::Task<std::optional<BandAndName>> promptCreate(QWidget* context, QString initialName);
QCoro::Task<std::optional<BandAndName>> promptJoin(QWidget* context, JoinSubmit submit, QString initialCode,
                                                   QString initialName);

// Where the hub reports failures it recovers from.
using NonFatalRecorder = std::function<void(std::exception_ptr error, const QString& stack)>;

// The text a failed join shows in its dialog. A join the service granted
// but this device did not store is logged with its cause and given to
// `recordNonFatal` (when set).
QString joinFailureText(std::exception_ptr error, const NonFatalRecorder& recordNonFatal);

// What the detail pane knows of its band for the rename rule.
struct DetailPaneRenameFacts {
  bool localOnly = false;
  bool nonManager = false;
  bool carryOverFailed = false;
  bool unsynced = false;
  bool deletedByManager = false;
};

// A local-only band always; otherwise only its manager, while the band is
// still synced, carried over and not deleted by its manager.
bool detailPaneCanRename(const DetailPaneRenameFacts& facts);

}  // namespace qv::detail
