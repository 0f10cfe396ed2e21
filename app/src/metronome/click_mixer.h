#pragma once

// The metronome's own sample mixer: the loaded sounds, the voices that play
// them and the count of frames rendered, which is the audio clock.
//
// Threads: one producer (the UI thread) calls `play`; one render thread
// (the sink's) calls `render` and `idle`. They meet only in a fixed-size
// single-producer, single-consumer queue and in atomic counters: render
// never allocates, never locks and never waits for the producer.

#include "metronome/pcm_sink.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace qv {

// One loaded sound, decoded once and never changed: 44100 Hz mono.
struct ClickSound {
  QString name;
  std::vector<qint16> samples;
};

class ClickMixer final : public PcmSource {
 public:
  static constexpr int kMaxVoices = 16;
  static constexpr int kMaxPendingClicks = 64;
  static constexpr int kQueueCapacity = 256;

  // Producer thread. Queues `sound` to start at frame `startFrame` of the
  // audio clock, or at the next frame rendered when none. A start already
  // rendered when render reads it starts at the next frame and counts as
  // late. A full queue, or more than kMaxPendingClicks waiting for their
  // frame, drops the click and counts it. `sound` must stay alive and
  // unchanged until `clear`.
  void play(const ClickSound* sound, std::optional<qint64> startFrame);

  // Render thread. Fills `out` with the next `frames` frames: every voice
  // summed in 32 bits and clamped to 16. At most kMaxVoices sound at once;
  // a new one cuts the oldest.
  void render(qint16* out, qint64 frames) override;
  // Render thread: no voice plays and no click waits.
  bool idle() const override;

  // Any thread: the number of frames rendered so far, which is the frame
  // the next render starts with.
  qint64 renderedFrames() const { return rendered_.load(std::memory_order_acquire); }
  // Any thread: clicks started after their frame had been rendered.
  qint64 lateClicks() const { return late_.load(std::memory_order_relaxed); }
  // Any thread: clicks dropped because the queue or the pending list was full.
  qint64 droppedClicks() const { return dropped_.load(std::memory_order_relaxed); }

  // Forgets every voice, pending and queued click; the clock keeps its
  // count. Only while nothing renders (the sink is closed).
  void clear();

 private:
  struct Start {
    const ClickSound* sound = nullptr;
    qint64 frame = 0;
  };
  static constexpr qint64 kNow = -1;
  static constexpr qint64 kChunk = 512;

  void takeQueued(qint64 base);
  void startVoice(Start start);
  void renderChunk(qint16* out, qint64 from, qint64 frames);
  void mixSegment(qint16* out, qint64 from, qint64 end);

  // Queue slots; the producer owns tail_, render owns head_.
  std::array<Start, kQueueCapacity> queue_{};
  std::atomic<quint32> head_{0};
  std::atomic<quint32> tail_{0};

  // Render thread only.
  std::array<Start, kMaxVoices> voices_{};
  int voiceCount_ = 0;
  std::array<Start, kMaxPendingClicks> pending_{};
  int pendingCount_ = 0;

  std::atomic<qint64> rendered_{0};
  std::atomic<qint64> late_{0};
  std::atomic<qint64> dropped_{0};
};

}  // namespace qv
