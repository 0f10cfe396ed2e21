#pragma once

// The audio output the metronome's mixer plays through. Its real form over
// Qt Multimedia is in the audio module (audio_output/qt_pcm_sink.h); the
// application plays through the loading sink (loading_pcm_sink.h).

#include "core/errors.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace qv {

// The output could not be opened or started: no device, a refused format,
// a device that went away.
class AudioOutputError : public QvError {
 public:
  using QvError::QvError;
};

// What a sink pulls frames from (the mixer). Both operations run on the
// sink's pulling thread only, never block and never allocate.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // The next `frames` mono frames at 44100 Hz.
  virtual void render(qint16* out, qint64 frames) = 0;
  // Nothing plays and nothing waits to play.
  virtual bool idle() const = 0;
};

// An output that pulls 44100 Hz mono 16-bit frames from a source on a
// thread of its own. Opened once, closed once; UI thread for every call.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  // Opens the output and starts pulling from `source`, which must outlive
  // the sink's close. Throws AudioOutputError when the output cannot open.
  virtual QCoro::Task<> open(PcmSource& source) = 0;
  // Stops pulling and releases the output; once it completes the source is
  // never pulled again. Closing a sink that is not open does nothing.
  virtual QCoro::Task<> close() = 0;
  // True: pull without pause, silence between clicks. False: the output
  // may stop once the source is idle and starts again at the next wake.
  virtual void setKeepRunning(bool keepRunning) = 0;
  // Before a click is queued: when the output failed while running, gives
  // the failure and tries to start it again; otherwise none. Cheap enough
  // to call per click.
  virtual std::optional<QString> takeFailure() = 0;
  // After a click was queued: a sink stopped while idle starts pulling
  // again. Cheap enough to call per click.
  virtual void wake() = 0;
};

}  // namespace qv
