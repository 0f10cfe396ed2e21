#pragma once

// The metronome's sounds as samples: the synthesised wood block and beep,
// and the WAV form every sound is kept in. Pure; any thread.

#include "settings/metronome_click_options.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <span>
#include <vector>

namespace qv {

// Every sound and the output run at this rate, mono.
inline constexpr int kClickSampleRate = 44100;

// The samples of the wood block (2646, 60 ms; 1250 Hz accented, 900 Hz
// plain) or the beep (2205, 50 ms; 1760 Hz or 1320 Hz), scaled so that the
// loudest equals the sound's peak (wood 0.34 / 0.28, beep 0.30 / 0.24).
// Throws ArgumentError for click, which is the bundled sample pair.
std::vector<double> synthesiseClick(MetronomeClickSound sound, bool accent);

// Scales `samples` so that the loudest equals `peak`; all zero stays so.
void normaliseSamples(std::vector<double>& samples, double peak);

// A sample clamped to -1..1, times 32767, rounded to the nearest integer.
qint16 pcmSampleOf(double sample);

// The canonical 44-byte-header WAV file of `samples`: PCM, mono, 16-bit,
// 44100 per second, little-endian; 44 + 2n bytes.
QByteArray encodeWav(std::span<const double> samples);

// The samples of a WAV file of exactly that format. Unknown chunks are
// skipped. Throws FormatError naming `fileName` and the fault for any other
// format, a RIFF size that disagrees with the bytes, a chunk that runs past
// them, a missing "fmt " or "data" chunk, or more than 10 s of samples.
std::vector<qint16> decodeWav(const QByteArray& bytes, const QString& fileName);

}  // namespace qv
