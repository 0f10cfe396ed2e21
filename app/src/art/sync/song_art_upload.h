#pragma once

#include <QByteArray>

namespace qv {

// The largest artwork upload is one byte below this (512 KiB).
inline constexpr qint64 kSongArtUploadLimit = 524'288;

// Artwork as it is uploaded: under kSongArtUploadLimit unchanged; else the
// JPEG re-encoded at quality 70, and when that is still too large, scaled so
// that its longer side is 768 pixels and encoded at 70 again. Throws
// FormatError when the bytes are not a JPEG and "Song art exceeds 512 KiB"
// when even that is too large. Pure; any thread (run on a worker).
QByteArray prepareSongArtUpload(const QByteArray& bytes);

}  // namespace qv
