/*
 * Puts a playback failure into words, preferring the caught error to the code.
 */
#include "core/playback_failure.h"

namespace qv {

QString describePlaybackFailure(const PlaybackFailure& failure) {
  if (failure.error) return describeException(failure.error);
  return failure.code.value_or(QString());
}

}  // namespace qv
