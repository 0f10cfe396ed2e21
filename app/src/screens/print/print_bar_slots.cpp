/*
 * Adds up fixed slot widths and drops slots in a set order until the sum fits the room.
 */
#include "screens/print/print_bar_slots.h"

#include <array>

namespace qv {

int printBarSlotWidth(PrintBarSlot slot, bool hasColumns, int pageLayoutButtons) {
  switch (slot) {
    case PrintBarSlot::pageLayout: return 44 * pageLayoutButtons;
    case PrintBarSlot::save: return 44;
    case PrintBarSlot::chordStyle: return 88;
    case PrintBarSlot::textSize: return hasColumns ? 132 : 88;
    case PrintBarSlot::pages: return 56;
    case PrintBarSlot::paper: return 44;
    case PrintBarSlot::chords: return 44;
  }
  return 0;
}

std::set<PrintBarSlot> printBarSlots(const std::set<PrintBarSlot>& available, bool hasColumns, int pageLayoutButtons,
                                     int windowWidth) {
  constexpr std::array kOrder{PrintBarSlot::pageLayout, PrintBarSlot::save,  PrintBarSlot::chordStyle,
                              PrintBarSlot::textSize,   PrintBarSlot::pages, PrintBarSlot::paper,
                              PrintBarSlot::chords};
  // With all slots, columns and two layout buttons the sum is 496. A window of 800 leaves 417, so
  // dropping pageLayout (408) is enough. In a window below 383 the room is negative and every slot
  // goes. Erasing a slot that was not available changes nothing.
  const int room = windowWidth - kPrintBarFixedRoom;
  std::set<PrintBarSlot> kept = available;
  for (const PrintBarSlot step : kOrder) {
    int total = 0;
    for (const PrintBarSlot slot : kept) total += printBarSlotWidth(slot, hasColumns, pageLayoutButtons);
    if (total <= room) break;
    kept.erase(step);
  }
  return kept;
}

}  // namespace qv
