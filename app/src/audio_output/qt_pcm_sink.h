#pragma once

#include "metronome/pcm_sink.h"

#include <memory>

namespace qv {

// The default audio device through QAudioSink in pull mode, on a QThread
// of its own, so that a busy UI loop cannot starve the output.
std::unique_ptr<PcmSink> makeQtPcmSink();

}  // namespace qv
