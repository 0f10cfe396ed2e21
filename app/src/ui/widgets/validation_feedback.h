#pragma once

// A refused input or failed action told in one short sentence: a message
// bar of the window's message host.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

class QWidget;

namespace qv {

class MessageBarHost;

// Shows `message` alone in a new bar of the message host of `view`'s
// window, replacing the bar shown. Throws StateError when there is none:
// every screen is inside one.
void showValidationMessage(const QWidget* view, const QString& message);

// Awaits `action`. An InputLimitException is absorbed: its message is shown
// in a bar of `host` while the host is still in its window, nothing is
// shown once it is gone (or when it is null). Any other error reaches the
// caller unchanged.
QCoro::Task<> runWithValidationFeedback(MessageBarHost* host, std::function<QCoro::Task<>()> action);

}  // namespace qv
