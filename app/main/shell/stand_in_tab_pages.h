#pragma once

// The Setlists page the tab shell shows until the setlist screens are
// handed to it: the top bar ("Setlists", the update indicator, the global
// menu button, the window controls), the two tab switcher segments in a
// 44-pixel strip, and a shortcut scope under the page's name offering the
// settings (F9).
//
// Thread: the UI thread.

#include "ui/library_screens.h"

#include <QString>
#include <array>

namespace qv {

namespace tab_switcher_detail {
class Segment;
}

class StandInTabPage final : public TabScreen {
 public:
  // The stand-in of tab 1 (Setlists; tab 0 names it "Songs") over `inputs`, built
  // as a child of `parent`, which should stand under the theme: the page
  // measures with the theme in force. `downloadPage` is where the update
  // indicator leads.
  StandInTabPage(int tab, TabScreenInputs inputs, QString downloadPage, QWidget* parent);

  // The stand-ins show no band chip; the last one given is kept.
  void setBandChip(BandChipData chip) override { chip_ = std::move(chip); }
  // Tints the segment of `tab`.
  void setSelectedTab(int tab) override;
  const BandChipData& bandChip() const { return chip_; }

 private:
  BandChipData chip_;
  std::array<tab_switcher_detail::Segment*, 2> segments_{};
};

// The page's name and title: "Songs" for tab 0, "Setlists" for tab 1.
QString standInTabName(int tab);

}  // namespace qv
