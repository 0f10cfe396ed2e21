/*
 * Mixes queued clicks into 16-bit frames, each click starting at its own frame of the running
 * count. A click goes from the queue to the pending list and, when its frame comes, to a voice;
 * render empties the queue once at its start, then works in chunks that are cut into segments at
 * the click starts. The queue's head and tail only count up, wrapping at 32 bits, and a slot is
 * their remainder by the capacity.
 */
#include "metronome/click_mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qv {

void ClickMixer::play(const ClickSound* sound, std::optional<qint64> startFrame) {
  const quint32 tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kQueueCapacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // A negative start is raised to 0, which keeps it apart from the marker kNow, -1.
  queue_[tail % kQueueCapacity] = {sound, startFrame ? std::max<qint64>(*startFrame, 0) : kNow};
  // Released only after the slot is filled, so a render that sees the new tail also sees the
  // click.
  tail_.store(tail + 1, std::memory_order_release);
}

bool ClickMixer::idle() const {
  return voiceCount_ == 0 && pendingCount_ == 0 &&
         head_.load(std::memory_order_relaxed) == tail_.load(std::memory_order_acquire);
}

void ClickMixer::takeQueued(qint64 base) {
  quint32 head = head_.load(std::memory_order_relaxed);
  const quint32 tail = tail_.load(std::memory_order_acquire);
  for (; head != tail; ++head) {
    Start start = queue_[head % kQueueCapacity];
    if (start.frame == kNow) {
      start.frame = base;
    } else if (start.frame < base) {
      start.frame = base;
      late_.fetch_add(1, std::memory_order_relaxed);
    }
    // The head still moves past a dropped click, so its queue slot is freed.
    if (pendingCount_ == kMaxPendingClicks) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    pending_[pendingCount_++] = start;
  }
  head_.store(head, std::memory_order_release);
}

void ClickMixer::startVoice(Start start) {
  if (voiceCount_ < kMaxVoices) {
    voices_[voiceCount_++] = start;
    return;
  }
  auto oldest = std::min_element(voices_.begin(), voices_.end(),
                                 [](const Start& a, const Start& b) { return a.frame < b.frame; });
  *oldest = start;
}

void ClickMixer::render(qint16* out, qint64 frames) {
  if (frames <= 0) return;
  const qint64 base = rendered_.load(std::memory_order_relaxed);
  takeQueued(base);
  for (qint64 done = 0; done < frames;) {
    const qint64 count = std::min(kChunk, frames - done);
    renderChunk(out + done, base + done, count);
    done += count;
  }
  rendered_.store(base + frames, std::memory_order_release);
}

void ClickMixer::renderChunk(qint16* out, qint64 from, qint64 frames) {
  const qint64 end = from + frames;
  // A segment ends where the next click starts, so that a voice joins, and
  // cuts the oldest, exactly at its own frame.
  for (qint64 at = from; at < end;) {
    // With clicks pending at 100 and 300, a chunk from 0 to 512 is mixed as 0 to 100, 100 to 300
    // and 300 to 512.
    qint64 next = end;
    for (int i = 0; i < pendingCount_;) {
      if (pending_[i].frame <= at) {
        startVoice(pending_[i]);
        // The last entry fills the gap, so i stays to test it in turn.
        pending_[i] = pending_[--pendingCount_];
      } else {
        next = std::min(next, pending_[i].frame);
        ++i;
      }
    }
    mixSegment(out + (at - from), at, next);
    at = next;
  }
}

void ClickMixer::mixSegment(qint16* out, qint64 from, qint64 end) {
  const qint64 frames = end - from;
  if (voiceCount_ == 0) {
    std::memset(out, 0, static_cast<std::size_t>(frames) * sizeof(qint16));
    return;
  }
  // A segment never exceeds a chunk, so a fixed array is enough; 16 voices at full scale sum to at
  // most 524288 in size, far within 32 bits.
  std::array<qint32, kChunk> sum;
  std::fill_n(sum.begin(), frames, 0);
  for (int v = 0; v < voiceCount_; ++v) {
    const Start& voice = voices_[v];
    const auto length = static_cast<qint64>(voice.sound->samples.size());
    const qint64 first = std::max(voice.frame, from);
    const qint64 last = std::min(voice.frame + length, end);
    const qint16* samples = voice.sound->samples.data() + (first - voice.frame);
    for (qint64 f = first; f < last; ++f) sum[static_cast<std::size_t>(f - from)] += *samples++;
  }
  for (qint64 f = 0; f < frames; ++f) {
    out[f] = static_cast<qint16>(std::clamp<qint32>(
        sum[static_cast<std::size_t>(f)], std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
  }
  // Ended voices go now, so the next segment's read position never lies past a sound's end and
  // idle can become true.
  for (int v = 0; v < voiceCount_;) {
    if (voices_[v].frame + static_cast<qint64>(voices_[v].sound->samples.size()) <= end) {
      voices_[v] = voices_[--voiceCount_];
    } else {
      ++v;
    }
  }
}

void ClickMixer::clear() {
  voiceCount_ = 0;
  pendingCount_ = 0;
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace qv
