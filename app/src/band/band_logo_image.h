#pragma once

#include "core/errors.h"

#include <QByteArray>

namespace qv {

// A picture too big to process: more than kBandLogoMaxInputBytes, or a
// header of more than kBandLogoMaxPixels. Its text is "Image too large".
class BandLogoTooLargeException : public QvError {
 public:
  explicit BandLogoTooLargeException(std::source_location where = std::source_location::current());
};

inline constexpr qint64 kBandLogoMaxInputBytes = 20 * 1024 * 1024;
inline constexpr qint64 kBandLogoMaxPixels = 50'000'000;
// A stored logo is below this many bytes.
inline constexpr qint64 kBandLogoByteLimit = 1024 * 1024;
// A stored logo is a square of this side.
inline constexpr int kBandLogoSide = 512;

// Turns any picture the image codecs read (JPEG, PNG, WebP, GIF, BMP) into
// the band logo: upright, scaled down (never up) to fit 512 by 512, centred
// on a transparent 512 by 512 canvas and encoded as PNG below `byteLimit`
// bytes, as a 256-entry palette PNG when the full-colour one is not (entry
// 0 transparent black, every pixel of alpha 127 or less uses it).
//
// Throws BandLogoTooLargeException before decoding anything too big,
// FormatError "Not an image" for bytes no codec decodes, FormatError "Logo
// exceeds 1 MiB" when even the palette PNG is too large. Pure: touches
// nothing shared, meant for a worker thread (runOnWorker), any thread.
QByteArray normalizeBandLogo(const QByteArray& bytes, qint64 byteLimit = kBandLogoByteLimit);

// Whether downloaded bytes may be kept as a published logo: at most
// kBandLogoByteLimit bytes that decode as an image no larger than 512 by
// 512. Any thread; never throws.
bool isAcceptableBandLogo(const QByteArray& bytes);

}  // namespace qv
