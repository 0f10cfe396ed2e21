#pragma once

// The print preview's top bar: the back control, "Print · " + the title
// (one line, elided), the option controls of the slots that fit the window
// (print_bar_slots.h), then always the Print button and the global menu
// button. Controls are named "print.<label>" (choice buttons) or
// "print-<what>" (the others) for tests.
//
// Thread: the UI thread.

#include "screens/print/print_bar_slots.h"

#include <QWidget>
#include <set>

class QHBoxLayout;

namespace qv {

class PrintPreviewScreen;

class PrintBarView final : public QWidget {
 public:
  PrintBarView(PrintPreviewScreen& screen, QWidget* parent);

  // Lays the controls out again for a window `windowWidth` wide and the
  // screen's current state.
  void refresh(int windowWidth);
  const std::set<PrintBarSlot>& keptSlots() const { return kept_; }
  // The slots the screen's document offers.
  std::set<PrintBarSlot> availableSlots() const;
  int pageLayoutButtons() const;

 private:
  void addControls();

  PrintPreviewScreen& screen_;
  QWidget* controls_;
  QHBoxLayout* row_;
  std::set<PrintBarSlot> kept_;
  int lastWidth_ = 0;
};

}  // namespace qv
