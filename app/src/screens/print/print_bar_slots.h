#pragma once

// The groups of controls in the print preview's top bar and the rule that
// drops them, first to last in declaration order, until the rest fits the
// window. Pure.

#include <set>

namespace qv {

enum class PrintBarSlot { pageLayout, save, chordStyle, textSize, pages, paper, chords };

// The title, the Print and menu buttons and the window controls take 383.
inline constexpr int kPrintBarFixedRoom = 176 + 143 + 64;

// The width a slot needs: pageLayout 44 a button, save 44, chordStyle 88,
// textSize 88 (+44 with Columns), pages 56, paper 44, chords 44.
int printBarSlotWidth(PrintBarSlot slot, bool hasColumns, int pageLayoutButtons);

// The available slots kept at `windowWidth`: walking the slots in order,
// each is dropped while the kept ones are wider than the room.
std::set<PrintBarSlot> printBarSlots(const std::set<PrintBarSlot>& available, bool hasColumns, int pageLayoutButtons,
                                     int windowWidth);

}  // namespace qv
