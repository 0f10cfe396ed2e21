/*
 * Keeps one process-wide writer in a function-local static and hands it out by reference, so that
 * assigning to it replaces the writer for later copies.
 */
#include "ui/settings_dialog/settings_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {
namespace {

QCoro::Task<> writeSystemClipboard(QString text) {
  QGuiApplication::clipboard()->setText(text);
  co_return;
}

}  // namespace

SettingsClipboardWriter& settingsClipboardWriter() {
  static SettingsClipboardWriter writer = writeSystemClipboard;
  return writer;
}

void resetSettingsClipboardWriter() { settingsClipboardWriter() = writeSystemClipboard; }

}  // namespace qv
