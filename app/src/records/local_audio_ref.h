#pragma once

#include <QString>

namespace qv {

// A song's local audio file. No copy-with: a new reference replaces the old.
struct LocalAudioRef {
  // Full path of the file.
  QString filePath{};
  // The name shown to the user.
  QString fileName{};
};

}  // namespace qv
