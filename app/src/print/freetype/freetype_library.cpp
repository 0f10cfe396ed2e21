/*
 * Guards one lazily made FreeType library with one mutex for opening and closing faces.
 */
#include "print/freetype/freetype_library.h"

namespace qv {

namespace {

std::mutex& freeTypeMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::unique_lock<std::mutex> lockFreeType() { return std::unique_lock(freeTypeMutex()); }

FT_Library freeTypeLibrary() {
  // If the start fails, the library stays null for good and openFace() returns null.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    FT_Init_FreeType(&made);
    return made;
  }();
  return library;
}

FT_Face openFace(const QByteArray& bytes) {
  // The mutex is not recursive, so a caller must not already hold lockFreeType().
  const auto lock = lockFreeType();
  FT_Face face = nullptr;
  const auto* data = reinterpret_cast<const FT_Byte*>(bytes.constData());
  if (!freeTypeLibrary() || FT_New_Memory_Face(freeTypeLibrary(), data, FT_Long(bytes.size()), 0, &face) != 0) {
    return nullptr;
  }
  return face;
}

void closeFace(FT_Face face) {
  const auto lock = lockFreeType();
  FT_Done_Face(face);
}

}  // namespace qv
