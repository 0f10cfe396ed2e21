// The audio module: the output over Qt Multimedia behind the two entries
// the application resolves at its first click or its first local play.

#include "audio_output/qt_local_audio_facility.h"
#include "audio_output/qt_pcm_sink.h"

extern "C" __attribute__((visibility("default"))) qv::PcmSink* quorvella_audio_pcm_sink() {
  return qv::makeQtPcmSink().release();
}

extern "C" __attribute__((visibility("default"))) qv::LocalAudioFacility* quorvella_audio_player_facility() {
  return new qv::QtLocalAudioFacility();
}
