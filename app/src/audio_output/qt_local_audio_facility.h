#pragma once

#include "reference/audio/local_audio_facility.h"

namespace qv {

// The playback facility over Qt Multimedia (QMediaPlayer with a
// QAudioOutput). Qt 6.4 crashes when it plays with no audio output device
// (both backends), so every creation and every play first checks that one
// exists and otherwise fails with "No audio output device". UI thread.
class QtLocalAudioFacility final : public LocalAudioFacility {
 public:
  QtLocalAudioFacility();
  std::unique_ptr<LocalAudioPlayer> createPlayer() override;
};

// Chooses Qt Multimedia's FFmpeg backend unless QT_MEDIA_BACKEND names
// another: the GStreamer one needs plugin packages that are not always
// installed. Takes effect only before Qt Multimedia's first use.
void preferFfmpegMediaBackend();

// Whether the system has an audio output device.
bool hasAudioOutputDevice();

}  // namespace qv
