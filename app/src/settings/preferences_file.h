#pragma once

// The preferences file "shared_preferences.json": one compact JSON object,
// each member one preference. These functions touch the disk and block;
// call them off the UI thread.

#include "core/plain_value.h"

#include <QString>

namespace qv {

inline constexpr char16_t kPreferencesFileName[] = u"shared_preferences.json";

// What one read of the file gave.
struct PreferencesRead {
  ValueMap members;         // the accepted members, in file order
  bool unreadable = false;  // the file held text that is not JSON
  bool notAFile = false;    // the path is a folder, a pipe, a device...
};

// Reads the file: missing or empty gives no members; text that is not JSON
// prints "Failed to parse shared preferences: " + the error and gives no
// members; a top level that is not an object gives none, silently; members
// of a kind other than bool, number, string or all-string array are dropped.
// Any other failure (the file cannot be opened) throws FileSystemError.
PreferencesRead readPreferencesFile(const QString& path);

// Writes `members` to `path` + ".tmp" (replacing an earlier one), flushes it
// to the disk and renames it onto `path`. True on success; on a file-system
// failure prints "Failed to write shared preferences: " + the error, leaves
// `path` unchanged and gives false.
bool writePreferencesFile(const QString& path, const ValueMap& members);

// Copies the unreadable file at `path` to `path` + ".corrupt", replacing an
// older copy, and says so in one debug line, so that rewriting the file
// loses nothing for good. Throws FileSystemError when the copy fails.
void keepUnreadablePreferencesFile(const QString& path);

}  // namespace qv
