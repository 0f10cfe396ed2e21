#pragma once

#include "core/errors.h"

#include <QString>

namespace qv {

// A file or folder operation that the file system refused; the message names
// the path and the system's reason.
class FileSystemError : public QvError {
 public:
  using QvError::QvError;
};

// Creates `path` with every missing parent, each new folder user-only
// (0700, whatever the umask); an existing folder is fine and keeps its mode.
// Throws FileSystemError (for instance when a parent is a regular file).
void createFolder(const QString& path);

// `folder` + "/" + `name`, without doubling a trailing separator.
QString joinPath(const QString& folder, const QString& name);

}  // namespace qv
