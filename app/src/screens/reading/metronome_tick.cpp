/*
 * Stores the new beat state before signalling, so a listener reading it back sees it.
 */
#include "screens/reading/metronome_tick.h"

namespace qv {

void MetronomeTick::update(bool flash, double swing, double beats) {
  if (flash == flash_ && swing == swing_ && beats == beats_) return;
  flash_ = flash;
  swing_ = swing;
  beats_ = beats;
  Q_EMIT changed();
}

}  // namespace qv
