// The click sounds: synthesis and its peaks, the WAV form both ways, the
// refusal of hostile WAV bytes and the two bundled samples.
#include "metronome/click_sounds.h"

#include "core/errors.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace qv;

namespace {

int loudestPcm(const std::vector<double>& samples) {
  int loudest = 0;
  // Measures after the conversion to 16 bits, so the expected peaks include scaling and rounding.
  // Widening to int before std::abs keeps the magnitude of -32768 representable.
  for (double sample : samples) loudest = std::max(loudest, std::abs(int(pcmSampleOf(sample))));
  return loudest;
}

int loudest(const std::vector<qint16>& samples) {
  int peak = 0;
  for (qint16 sample : samples) peak = std::max(peak, std::abs(int(sample)));
  return peak;
}

// Neither helper checks bounds: the caller must leave four or two bytes from the given offset. The
// non-const data() detaches a shared QByteArray, so a changed copy leaves its source untouched.
void putU32(QByteArray& bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }
void putU16(QByteArray& bytes, qsizetype at, quint16 value) { qToLittleEndian(value, bytes.data() + at); }

QString refusalOf(const QByteArray& bytes) {
  try {
    decodeWav(bytes, QStringLiteral("test.wav"));
  } catch (const FormatError& error) {
    return error.message();
  }
  // Stands for bytes that were decoded without complaint. It lacks the "test.wav: " prefix, so a
  // wrongly accepted file fails the checks on the refusal. Exceptions other than FormatError pass
  // through and fail the test.
  return QStringLiteral("(accepted)");
}

}  // namespace

// The lengths are 50 ms for the beep (0.05 * 44100 = 2205) and 60 ms for the wood (2646). The
// peaks are levels times 32767, rounded: 0.30 gives 9830, 0.24 gives 7864, 0.34 gives 11141 and
// 0.28 gives 9175.
TEST(ClickSounds, SynthesisedSoundsHaveTheirLengthAndPeak) {
  const struct {
    MetronomeClickSound sound;
    bool accent;
    std::size_t samples;
    int peak;
  } cases[] = {
      {MetronomeClickSound::beep, true, 2205, 9830},
      {MetronomeClickSound::beep, false, 2205, 7864},
      {MetronomeClickSound::wood, true, 2646, 11141},
      {MetronomeClickSound::wood, false, 2646, 9175},
  };
  for (const auto& c : cases) {
    const std::vector<double> samples = synthesiseClick(c.sound, c.accent);
    EXPECT_EQ(samples.size(), c.samples) << valueName(c.sound).toStdString() << c.accent;
    EXPECT_EQ(loudestPcm(samples), c.peak) << valueName(c.sound).toStdString() << c.accent;
  }
}

// The sounds as their formulas give them sample by sample, normalised.
TEST(ClickSounds, SynthesisFollowsTheFormulas) {
  const double pi = 3.14159265358979323846;
  // Takes the samples by value because normaliseSamples works in place; the raw arrays stay as
  // computed.
  const auto normalised = [](std::vector<double> samples, double peak) {
    normaliseSamples(samples, peak);
    return samples;
  };
  std::vector<double> wood(2646);
  for (int i = 0; i < 2646; ++i) {
    const double t = i / 44100.0;
    // A linear attack of 0.5 ms, about 22 samples, multiplies two decaying sines. The upper one,
    // at 2.37 * 900 = 2133 Hz, has a third of the lower one's weight and dies away faster, with a
    // time constant of 5 ms against 12 ms.
    wood[i] = std::min(t / 0.0005, 1.0) * (0.75 * std::sin(2 * pi * 900 * t) * std::exp(-t / 0.012) +
                                           0.25 * std::sin(2 * pi * 2.37 * 900 * t) * std::exp(-t / 0.005));
  }
  std::vector<double> beep(2205);
  for (int i = 0; i < 2205; ++i) {
    const double t = i / 44100.0;
    // The release covers the last 882 samples, 20 ms. At i = 1323 the factor is still 1, and at i
    // = 2204, the last sample, it is 1 - 881/882 = 1/882, so the beep ends just short of zero.
    const double release = i < 2205 - 882 ? 1.0 : 1.0 - (i - (2205.0 - 882)) / 882;
    beep[i] = std::min(t / 0.002, 1.0) * release * std::sin(2 * pi * 1760 * t);
  }
  const std::pair<std::vector<double>, std::vector<double>> cases[] = {
      {synthesiseClick(MetronomeClickSound::wood, false), normalised(wood, 0.28)},
      {synthesiseClick(MetronomeClickSound::beep, true), normalised(beep, 0.30)},
  };
  for (const auto& [made, formula] : cases) {
    ASSERT_EQ(made.size(), formula.size());
    // Compares the doubles before any rounding to 16 bits, which would hide small deviations. The
    // equal sizes asserted above keep the index within both vectors.
    for (std::size_t i = 0; i < made.size(); ++i) ASSERT_NEAR(made[i], formula[i], 1e-9) << i;
  }
}

TEST(ClickSounds, TheBeepRisesAndFallsLinearly) {
  const std::vector<double> beep = synthesiseClick(MetronomeClickSound::beep, true);
  EXPECT_EQ(beep.front(), 0);               // no attack yet
  // The final factor is 1/882 of a peak of 0.30. The bound uses 0.31 because the sampled sine may
  // peak slightly below 1, which makes the normalising gain slightly larger than 0.30.
  EXPECT_NEAR(beep.back(), 0, 0.31 / 882);  // the last step of the release
}

TEST(ClickSounds, ClickIsNotSynthesised) {
  try {
    synthesiseClick(MetronomeClickSound::click, true);
    // Reached only if the call returned without throwing.
    FAIL() << "synthesised click";
  } catch (const ArgumentError& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("sound")));
    EXPECT_TRUE(error.message().contains(QStringLiteral("Click is the bundled sample pair, not synthesised")));
  }
}

TEST(ClickSounds, NormalisingLeavesSilenceAlone) {
  std::vector<double> silence(10, 0.0);
  // The gain is the wanted peak divided by the loudest sample, so an all-zero input would divide
  // by zero and needs to be left as it is.
  normaliseSamples(silence, 0.3);
  EXPECT_EQ(silence, std::vector<double>(10, 0.0));
  std::vector<double> quiet{0.1, -0.2, 0.05};
  // The loudest sample is found by magnitude: |-0.2| gives a gain of 0.4 / 0.2 = 2, so -0.2
  // becomes -0.4 and 0.1 becomes 0.2, with the signs kept.
  normaliseSamples(quiet, 0.4);
  EXPECT_DOUBLE_EQ(quiet[1], -0.4);
  EXPECT_DOUBLE_EQ(quiet[0], 0.2);
}

TEST(ClickSounds, PcmSamplesAreClampedAndRounded) {
  EXPECT_EQ(pcmSampleOf(2.0), 32767);
  // The scale is 32767 in both directions, so full negative level gives -32767 and not -32768.
  EXPECT_EQ(pcmSampleOf(-2.0), -32767);
  EXPECT_EQ(pcmSampleOf(0.5), 16384);  // 16383.5 rounds away from zero
  EXPECT_EQ(pcmSampleOf(-0.5), -16384);
}

TEST(ClickSounds, WavHeaderAndSamplesRoundTrip) {
  // The sizes are a 44-byte header plus two bytes for each sample: 44 + 2 * 2205 = 4454 and 44 + 2
  // * 2646 = 5336.
  const struct {
    MetronomeClickSound sound;
    qsizetype bytes;
  } cases[] = {{MetronomeClickSound::beep, 4454}, {MetronomeClickSound::wood, 5336}};
  for (const auto& c : cases) {
    const std::vector<double> samples = synthesiseClick(c.sound, false);
    const QByteArray wav = encodeWav(samples);
    ASSERT_EQ(wav.size(), c.bytes);
    const auto n = static_cast<quint32>(samples.size());
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own tag and size field, the first 8 bytes: 44 + 2n - 8 = 2n +
    // 36.
    EXPECT_EQ(u32(4), 2 * n + 36);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 44100u);
    // Bytes per second: 44100 frames of two bytes each. The block size at offset 32 has to agree
    // with it.
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), 2 * n);
    // Sample 100 lies 200 bytes into the data. The cast restores the sign, since the helper reads
    // unsigned values.
    EXPECT_EQ(qint16(u16(44 + 2 * 100)), pcmSampleOf(samples[100]));

    const std::vector<qint16> decoded = decodeWav(wav, QStringLiteral("beep.wav"));
    ASSERT_EQ(decoded.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(decoded[i], pcmSampleOf(samples[i])) << i;
  }
}

TEST(ClickSounds, UnknownChunksAreSkipped) {
  const QByteArray plain = encodeWav(std::vector<double>{0.5, -0.25});
  // Inserts a chunk between "fmt " and "data". Its declared size is 3, an odd number, so a pad
  // byte follows: 8 + 3 + 1 = 12 bytes. A decoder that ignored the padding would look for the next
  // chunk one byte early. The explicit length is needed because the literal contains zero bytes.
  QByteArray withList = plain.left(36) + QByteArray("LIST\x03\0\0\0abc\0", 12) + plain.mid(36);
  // The outer size has to grow with the insertion, or the file would be refused for its RIFF size
  // before the chunk is skipped.
  putU32(withList, 4, static_cast<quint32>(withList.size() - 8));
  EXPECT_EQ(decodeWav(withList, QStringLiteral("list.wav")), (std::vector<qint16>{16384, -8192}));
}

TEST(ClickSounds, HostileWavBytesAreRefusedNamingTheFileAndTheFault) {
  const QByteArray good = encodeWav(std::vector<double>(100, 0.1));
  // Each case damages its own copy of the good file, so the faults do not add up.
  const auto changed = [&](auto change) {
    QByteArray bytes = good;
    change(bytes);
    return bytes;
  };
  // The good file has 244 bytes, 200 of them samples. Most cases alter one header field and leave
  // the rest valid, so the message can be tied to that field. A data size of 400, for example,
  // claims twice the bytes that are there.
  const struct {
    const char* what;
    QByteArray bytes;
    const char* fault;
  } cases[] = {
      {"too short", good.left(10), "not a RIFF WAVE file"},
      {"not RIFF", changed([](QByteArray& b) { b.replace(0, 4, "RIFX"); }), "not a RIFF WAVE file"},
      {"lying RIFF size", changed([](QByteArray& b) { putU32(b, 4, 1000); }), "RIFF size"},
      {"stereo", changed([](QByteArray& b) { putU16(b, 22, 2); }), "not 16-bit mono PCM at 44100 Hz"},
      {"float", changed([](QByteArray& b) { putU16(b, 20, 3); }), "not 16-bit mono PCM at 44100 Hz"},
      {"48 kHz", changed([](QByteArray& b) { putU32(b, 24, 48000); }), "not 16-bit mono PCM at 44100 Hz"},
      {"8-bit", changed([](QByteArray& b) { putU16(b, 34, 8); }), "not 16-bit mono PCM at 44100 Hz"},
      {"data past the end", changed([](QByteArray& b) { putU32(b, 40, 400); }), "\"data\" chunk runs past"},
      {"no fmt", changed([](QByteArray& b) { b.replace(12, 4, "junk"); }), "no \"fmt \" chunk"},
      {"no data", changed([](QByteArray& b) { b.replace(36, 4, "junk"); }), "no \"data\" chunk"},
      {"odd data", changed([](QByteArray& b) {
         // An odd size alone would not match the bytes present. One byte is therefore cut off and
         // the RIFF size rewritten as 243 - 8 = 235, which leaves the half sample as the only
         // fault.
         putU32(b, 40, 199);
         b.chop(1);
         putU32(b, 4, static_cast<quint32>(b.size() - 8));
       }),
       "partial sample"},
  };
  for (const auto& c : cases) {
    const QString refusal = refusalOf(c.bytes);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("test.wav: "))) << c.what << ": " << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.fault))) << c.what << ": " << refusal.toStdString();
  }
}

TEST(ClickSounds, MoreThanTenSecondsIsRefused) {
  // The limit is inclusive: 441000 samples are exactly 10 seconds at 44100 Hz and are accepted,
  // while one sample more is refused.
  EXPECT_EQ(decodeWav(encodeWav(std::vector<double>(441000, 0.0)), QStringLiteral("ten.wav")).size(), 441000u);
  EXPECT_TRUE(
      refusalOf(encodeWav(std::vector<double>(441001, 0.0))).contains(QStringLiteral("longer than 10 seconds")));
}

TEST(ClickSounds, TheBundledSamplesAreShortAudibleClicksAccentLouder) {
  int peaks[2] = {};
  const char* names[2] = {"metronome_accent.wav", "metronome_beat.wav"};
  for (int i = 0; i < 2; ++i) {
    QFile file(QStringLiteral(":/assets/audio/") + QString::fromUtf8(names[i]));
    // Stops the test at once if the resource is not built into the binary, since there would be
    // nothing to decode.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << names[i];
    const std::vector<qint16> samples = decodeWav(file.readAll(), file.fileName());
    EXPECT_GT(samples.size(), 0u) << names[i];
    EXPECT_LT(samples.size(), 4410u) << names[i];  // under 100 ms
    peaks[i] = loudest(samples);
    // A floor of about 3% of full scale, which rules out a sample that decodes well but is
    // practically silent.
    EXPECT_GT(peaks[i], 1000) << names[i];
  }
  // The peaks follow the order of the names, so index 0 is the accent and index 1 the plain beat.
  EXPECT_GT(peaks[0], peaks[1]);
}
