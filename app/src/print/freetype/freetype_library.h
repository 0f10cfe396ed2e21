#pragma once

// The process's one FreeType library. Opening and closing faces on it is
// not thread-safe, so both go through the lock below; a face, once open, is
// used by one thread at a time (cairo locks it while it draws).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QByteArray>
#include <mutex>

namespace qv {

// Held while a face is opened or closed.
std::unique_lock<std::mutex> lockFreeType();
// The library; created on first use and kept for the process, since cairo's
// own caches may hold faces made on it until the process ends.
FT_Library freeTypeLibrary();

// A face over `bytes` (which must outlive it), or null when FreeType cannot
// open them. Closed with closeFace().
FT_Face openFace(const QByteArray& bytes);
void closeFace(FT_Face face);

}  // namespace qv
