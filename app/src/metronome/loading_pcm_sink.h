#pragma once

#include "metronome/pcm_sink.h"

#include <memory>

namespace qv {

class RuntimeModule;

// The audio module's entry of the sink over Qt Multimedia, `extern "C"
// PcmSink* quorvella_audio_pcm_sink()`: a new sink the caller owns.
inline constexpr char kAudioPcmSinkEntry[] = "quorvella_audio_pcm_sink";

// The sink the application plays through: opening it loads nothing; the
// first click (the first takeFailure after open) loads the audio module and
// opens its sink over the source. A module that cannot be loaded is that
// click's failure, "Couldn't load the audio module: <reason>"; so is a
// module sink that failed to open, given at the next click. Either way the
// click after it tries again. `module` must outlive the sink.
std::unique_ptr<PcmSink> makeLoadingPcmSink(RuntimeModule& module);

}  // namespace qv
