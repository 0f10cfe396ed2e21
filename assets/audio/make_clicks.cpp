// Writes the metronome's two click samples, metronome_accent.wav and
// metronome_beat.wav: a short struck tick of two partials with a fast
// decay, brighter and louder for the accent. 16-bit mono PCM at 44100 Hz,
// 40 ms. Built and run by make_clicks.sh; not part of the application.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = kRate * 40 / 1000;

std::vector<double> tick(double low, double high, double peak) {
  std::vector<double> samples(kSamples);
  double largest = 0;
  for (int i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(t / 0.0003, 1.0);
    const double body = 0.7 * std::sin(2 * std::numbers::pi * low * t) * std::exp(-t / 0.006);
    const double edge = 0.3 * std::sin(2 * std::numbers::pi * high * t) * std::exp(-t / 0.002);
    samples[i] = attack * (body + edge);
    largest = std::max(largest, std::abs(samples[i]));
  }
  for (double& sample : samples) sample *= peak / largest;
  return samples;
}

void put(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void write(const char* path, const std::vector<double>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto data = static_cast<std::uint32_t>(2 * samples.size());
  out.write("RIFF", 4);
  put(out, data + 36, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, kRate, 4);
  put(out, 2 * kRate, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, data, 4);
  for (double sample : samples) {
    const auto pcm = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0, 1.0) * 32767));
    put(out, static_cast<std::uint16_t>(pcm), 2);
  }
}

}  // namespace

int main() {
  write("metronome_accent.wav", tick(2600, 5200, 0.55));
  write("metronome_beat.wav", tick(1900, 3800, 0.40));
  return 0;
}
