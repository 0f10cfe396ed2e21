/*
 * Builds the synthesised clicks as doubles, scales them to a peak, and converts samples to and
 * from one fixed WAV format. The oscillator and the decay advance one sample a call, so a
 * generator must call each exactly once per sample. The format fields encodeWav writes are the
 * ones decodeWav demands; decodeWav walks the chunks in order, checks each length before reading
 * the body and reports a fault by throwing.
 */
#include "metronome/click_sounds.h"

#include "core/errors.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr int kBeepSamples = 2205;
// The last 20 ms of the beep's 50 ms fade out.
constexpr int kBeepReleaseSamples = 882;
constexpr int kWoodSamples = 2646;
constexpr qsizetype kWavHeaderBytes = 44;
constexpr qint64 kLongestSoundSamples = 10 * kClickSampleRate;

// sin(2π f i / rate) for i = 0, 1, …, by rotating a unit phasor one sample
// a step: the same values as calling sin for each, without the cost.
class Oscillator {
 public:
  explicit Oscillator(double frequency)
      : stepCos_(std::cos(2 * std::numbers::pi * frequency / kClickSampleRate)),
        stepSin_(std::sin(2 * std::numbers::pi * frequency / kClickSampleRate)) {}
  double next() {
    const double value = sin_;
    // Both new values need the old pair, so the cosine waits in a local until the sine is stepped.
    const double cos = cos_ * stepCos_ - sin_ * stepSin_;
    sin_ = sin_ * stepCos_ + cos_ * stepSin_;
    cos_ = cos;
    return value;
  }

 private:
  double stepCos_;
  double stepSin_;
  double sin_ = 0;
  double cos_ = 1;
};

// e^(−t / tau) for t = i / rate, one factor a step.
class Decay {
 public:
  // tau is in seconds: with 0.012 the level falls to 1/e after about 529 calls.
  explicit Decay(double tau) : factor_(std::exp(-1.0 / (tau * kClickSampleRate))) {}
  double next() {
    const double value = level_;
    level_ *= factor_;
    return value;
  }

 private:
  double factor_;
  double level_ = 1;
};

std::vector<double> beep(double frequency) {
  std::vector<double> samples(kBeepSamples);
  Oscillator tone(frequency);
  const int releaseStart = kBeepSamples - kBeepReleaseSamples;
  for (int i = 0; i < kBeepSamples; ++i) {
    const double t = static_cast<double>(i) / kClickSampleRate;
    // The 2 ms rise covers about 88 samples and the fall begins at sample 1323, so the tone
    // neither starts nor ends with a jump.
    const double attack = std::min(t / 0.002, 1.0);
    const double release = i < releaseStart ? 1.0 : 1.0 - static_cast<double>(i - releaseStart) / kBeepReleaseSamples;
    samples[i] = attack * release * tone.next();
  }
  return samples;
}

std::vector<double> wood(double frequency) {
  std::vector<double> samples(kWoodSamples);
  Oscillator body(frequency);
  Oscillator knock(2.37 * frequency);
  Decay bodyDecay(0.012);
  Decay knockDecay(0.005);
  for (int i = 0; i < kWoodSamples; ++i) {
    const double t = static_cast<double>(i) / kClickSampleRate;
    const double attack = std::min(t / 0.0005, 1.0);
    // The higher knock fades first: after 5 ms it is down to 0.37 while the body still holds 0.66.
    // There is no release, as by 60 ms the body has decayed to about 0.007.
    samples[i] = attack * (0.75 * body.next() * bodyDecay.next() + 0.25 * knock.next() * knockDecay.next());
  }
  return samples;
}

void putTag(QByteArray& out, const char* tag) { out.append(tag, 4); }

void putU32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

void putU16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

// This and u16At do not check bounds, so the caller must first make sure the bytes are there.
quint32 u32At(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 u16At(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

[[noreturn]] void refuse(const QString& fileName, const QString& fault) {
  throw FormatError(QStringLiteral("%1: %2").arg(fileName, fault));
}

}  // namespace

std::vector<double> synthesiseClick(MetronomeClickSound sound, bool accent) {
  std::vector<double> samples;
  switch (sound) {
    case MetronomeClickSound::click:
      throw ArgumentError(
          QStringLiteral("Invalid argument (sound): Click is the bundled sample pair, not synthesised"));
    case MetronomeClickSound::wood:
      samples = wood(accent ? 1250 : 900);
      normaliseSamples(samples, accent ? 0.34 : 0.28);
      break;
    case MetronomeClickSound::beep:
      samples = beep(accent ? 1760 : 1320);
      normaliseSamples(samples, accent ? 0.30 : 0.24);
      break;
  }
  return samples;
}

void normaliseSamples(std::vector<double>& samples, double peak) {
  double largest = 0;
  for (double sample : samples) largest = std::max(largest, std::abs(sample));
  // Silence and an empty list have no peak to scale, and going on would divide by 0.
  if (largest == 0) return;
  const double scale = peak / largest;
  for (double& sample : samples) sample *= scale;
}

// The scale is symmetric, so -1 gives -32767 and -32768 never appears; the clamp keeps the result
// within 16 bits.
qint16 pcmSampleOf(double sample) { return static_cast<qint16>(std::lround(std::clamp(sample, -1.0, 1.0) * 32767)); }

QByteArray encodeWav(std::span<const double> samples) {
  const auto dataBytes = static_cast<quint32>(2 * samples.size());
  QByteArray out;
  out.reserve(kWavHeaderBytes + dataBytes);
  putTag(out, "RIFF");
  // The RIFF size leaves out the file's first 8 bytes: 2205 samples make 4410 data bytes, a size
  // of 4446 and a file of 4454.
  putU32(out, dataBytes + 36);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);
  putU16(out, 1);
  putU32(out, kClickSampleRate);
  putU32(out, 2 * kClickSampleRate);
  putU16(out, 2);
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  out.resize(kWavHeaderBytes + dataBytes);
  char* at = out.data() + kWavHeaderBytes;
  for (double sample : samples) {
    qToLittleEndian(static_cast<quint16>(pcmSampleOf(sample)), at);
    at += 2;
  }
  return out;
}

std::vector<qint16> decodeWav(const QByteArray& bytes, const QString& fileName) {
  const qsizetype size = bytes.size();
  if (size < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
    refuse(fileName, QStringLiteral("not a RIFF WAVE file"));
  // Widened before adding 8, so a size near the 32-bit limit cannot wrap round and match a small
  // file.
  if (static_cast<qint64>(u32At(bytes, 4)) + 8 != size)
    refuse(fileName, QStringLiteral("the RIFF size does not match the file"));
  bool formatSeen = false;
  qsizetype at = 12;
  while (at < size) {
    if (size - at < 8) refuse(fileName, QStringLiteral("a chunk header runs past the end of the file"));
    const QByteArray tag = bytes.mid(at, 4);
    const qint64 length = u32At(bytes, at + 4);
    const qsizetype body = at + 8;
    // The header check above makes size - body at least 0, so this comparison holds for any 32-bit
    // length.
    if (length > size - body)
      refuse(fileName, QStringLiteral("the \"%1\" chunk runs past the end of the file").arg(QString::fromLatin1(tag)));
    if (tag == "fmt ") {
      // A longer chunk passes, with only its first 16 bytes read.
      if (length < 16) refuse(fileName, QStringLiteral("the \"fmt \" chunk is too short"));
      const bool pcm16Mono44100 = u16At(bytes, body) == 1 && u16At(bytes, body + 2) == 1 &&
                                  u32At(bytes, body + 4) == kClickSampleRate &&
                                  u32At(bytes, body + 8) == 2 * kClickSampleRate && u16At(bytes, body + 12) == 2 &&
                                  u16At(bytes, body + 14) == 16;
      if (!pcm16Mono44100) refuse(fileName, QStringLiteral("not 16-bit mono PCM at 44100 Hz"));
      formatSeen = true;
    } else if (tag == "data") {
      if (!formatSeen) refuse(fileName, QStringLiteral("no \"fmt \" chunk before the \"data\" chunk"));
      if (length % 2 != 0) refuse(fileName, QStringLiteral("the \"data\" chunk holds a partial sample"));
      // Tested before allocating; exactly 441000 samples, 10 s, still pass.
      if (length / 2 > kLongestSoundSamples) refuse(fileName, QStringLiteral("longer than 10 seconds"));
      std::vector<qint16> samples(static_cast<std::size_t>(length / 2));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast keeps the bit pattern, so the bytes FF FF, read as 65535, become -1.
        samples[i] = static_cast<qint16>(u16At(bytes, body + 2 * static_cast<qsizetype>(i)));
      }
      return samples;
    }
    // An odd-length chunk is followed by a pad byte: a body at 20 of length 5 puts the next header
    // at 26.
    at = body + length + (length % 2);
  }
  refuse(fileName, formatSeen ? QStringLiteral("no \"data\" chunk") : QStringLiteral("no \"fmt \" chunk"));
}

}  // namespace qv
