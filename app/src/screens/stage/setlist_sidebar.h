#pragma once

// The stage's setlist sidebar ("performance-mode-setlist-sidebar"): one row
// per song of the set, the current one in the accent colour, break labels
// after their rows, and the keyboard highlight framed, kept in sight.
//
// Thread: the UI thread.

#include "reading/play_context.h"

#include <QColor>
#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

namespace qv::detail {

struct SetlistSidebarLook {
  QColor accent;
  QColor text;
  QColor soft;
  QColor faint;
  QColor hairline;
  friend bool operator==(const SetlistSidebarLook&, const SetlistSidebarLook&) = default;
};

class SetlistSidebarRow;

class SetlistSidebar final : public QScrollArea {
  Q_OBJECT
 public:
  explicit SetlistSidebar(std::function<void(int position)> jump, QWidget* parent = nullptr);

  // Shows the context's rows; a new non-null highlight is brought into
  // sight after the frame.
  void setContents(const SetlistPlayContext& context, std::optional<int> highlighted, const SetlistSidebarLook& look);
  // The row of a position; null outside the rows.
  QWidget* rowAt(int position) const;
  // The break label after a position; null when none follows it.
  QWidget* breakAfter(int position) const;
  const std::optional<int>& highlighted() const { return highlighted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(int)> jump_;
  QWidget* column_;
  std::vector<SetlistSidebarRow*> rows_;
  std::vector<QWidget*> breaks_;
  std::optional<int> highlighted_;
  SetlistSidebarLook look_;
};

}  // namespace qv::detail
