#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

// What the exit teardown needs of a docked reference player.
class DockedPlayer {
 public:
  virtual ~DockedPlayer() = default;
  virtual bool hasTrackLoaded() const = 0;
  // Stops playback and lets go of the player's surface; may fail.
  virtual QCoro::Task<> stop() = 0;
};

}  // namespace qv
