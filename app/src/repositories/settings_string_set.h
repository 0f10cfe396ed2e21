#pragma once

// A set of texts kept in one setting as a JSON array of strings, compact, in
// the order the members were added, each once ("knownAnonymousUids" and the
// like). UI thread; `settings` must outlive the task.

#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace qv {

// The members stored under `key`, in stored order, each once. No row, an
// empty or unreadable text, or JSON that is no array gives the empty set;
// members that are not strings are skipped. Never fails on stored data.
QCoro::Task<QStringList> readSettingsStringSet(const SettingsRepository& settings, QString key);

// Adds `text` and gives true, or gives false and writes nothing when it is
// already a member. The read and the write run in one transaction of their
// own (a savepoint when `settings` is bound to a running transaction), so
// that concurrent adds to one key wait for each other and none is lost. An
// unreadable stored value is replaced by a well-formed array.
QCoro::Task<bool> addToSettingsStringSet(const DriftSettingsRepository& settings, QString key, QString text);

}  // namespace qv
