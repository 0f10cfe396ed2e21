#pragma once

// The data folder holds a band's private charts and notes, so its folder is
// user-only (0700) and the library with its journal and the other files kept
// there are too (0600), whatever the umask and whatever an older version or
// another program left behind.

#include <QString>

namespace qv {

// Takes the group's and others' bits off `path` (a folder or a file) when it
// has any. A missing path is fine. A refusal (a path that is not ours, a file
// system without modes) is logged and not thrown: the library stays usable.
// Opens no descriptor, so it never drops a POSIX lock of this process.
void keepToOwner(const QString& path);

// Creates the empty file `path` user-only (0600, whatever the umask) when it
// is missing, so that whatever opens it afterwards finds it private; an
// existing file is narrowed with keepToOwner and never opened.
void createPrivateFile(const QString& path);

}  // namespace qv
