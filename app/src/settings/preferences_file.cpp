/*
 * Reads the preferences file into a map of members and writes such a map back through a temporary
 * file. Reading decodes the JSON, filters the members and reports unusable content through flags.
 * Writing must flush before it renames, so that the target holds either its old content or all of
 * the new. File errors travel as FileSystemError, which the writer turns into false and the other
 * two functions let through.
 */
#include "settings/preferences_file.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv {
namespace {

// Must be called straight after the failing system call, since a later call may change errno.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Accepted kinds keep their value; an array only when every element is a
// string. Anything else gives nothing.
std::optional<Value> acceptedValue(const Value& value) {
  switch (value.type()) {
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Double:
    case Value::Type::String: return value;
    case Value::Type::List:
      // One element of another kind drops the whole array: ["a", 1] gives nothing, while an empty
      // array is kept.
      for (const Value& element : value.toList()) {
        if (!element.isString()) return std::nullopt;
      }
      return value;
    default: return std::nullopt;
  }
}

void writeFlushed(const QString& file, const QByteArray& bytes) {
  QFile out(file);
  // User-only from its creation; set again since the umask may take bits off
  // and a leftover file keeps its old mode. The rename keeps it.
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !out.setPermissions(ownerOnly)) {
    throw FileSystemError(QStringLiteral("Cannot open %1: %2").arg(file, out.errorString()));
  }
  if (out.write(bytes) != bytes.size() || !out.flush()) {
    throw FileSystemError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()));
  }
  // flush() only hands Qt's buffer to the system; fsync waits until the data has been passed to
  // the device, so the rename doesn't get ahead of it.
  if (::fsync(out.handle()) != 0) {
    throw FileSystemError(QStringLiteral("Cannot flush %1: %2").arg(file, systemReason()));
  }
}

void replaceFile(const QString& from, const QString& to) {
  // POSIX rename replaces the target in one step, so no reader sees half a file.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw FileSystemError(QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, systemReason()));
  }
}

}  // namespace

PreferencesRead readPreferencesFile(const QString& path) {
  PreferencesRead result;
  const QFileInfo info(path);
  if (!info.exists()) return result;
  // Checked before opening, because opening a pipe for reading can block until something opens it
  // for writing.
  if (!info.isFile()) {
    debugLog(QStringLiteral("Failed to read shared preferences: %1 is not a regular file").arg(path));
    result.notAFile = true;
    return result;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
  }
  const QString text = QString::fromUtf8(file.readAll());
  // Empty text is not valid JSON; returning here keeps an empty file from being flagged as
  // unreadable.
  if (text.isEmpty()) return result;
  Value decoded;
  try {
    decoded = parseJson(text);
  } catch (const FormatError& error) {
    debugLog(QStringLiteral("Failed to parse shared preferences: ") + error.message());
    result.unreadable = true;
    return result;
  }
  if (!decoded.isMap()) return result;
  for (const auto& [name, value] : decoded.toMap()) {
    if (auto accepted = acceptedValue(value)) result.members.set(name, *accepted);
  }
  return result;
}

bool writePreferencesFile(const QString& path, const ValueMap& members) {
  // The temporary file lies beside the target because rename works only within one file system.
  const QString temporary = path + QStringLiteral(".tmp");
  try {
    writeFlushed(temporary, writeJson(Value(members)).toUtf8());
    replaceFile(temporary, path);
  } catch (const FileSystemError& error) {
    debugLog(QStringLiteral("Failed to write shared preferences: ") + error.message());
    return false;
  }
  return true;
}

void keepUnreadablePreferencesFile(const QString& path) {
  const QString copy = path + QStringLiteral(".corrupt");
  // QFile::copy doesn't overwrite, so an older copy has to go first.
  if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
    throw FileSystemError(QStringLiteral("Cannot replace %1").arg(copy));
  }
  if (!QFile::copy(path, copy)) throw FileSystemError(QStringLiteral("Cannot copy %1 to %2").arg(path, copy));
  debugLog(QStringLiteral("Kept the unreadable shared preferences as ") + QFileInfo(copy).fileName());
}

}  // namespace qv
