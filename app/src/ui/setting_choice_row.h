#pragma once

// The settings dialog's row of one setting offered as choice pills: a label
// and one pill per option. At every layout it chooses between the label
// beside the pills and the label above them, can give the pills one width
// in a balanced grid, and reports after layout how many pills ended up on
// each line (the dialog moves its highlight between lines with them).
//
// The owner holds the selection, the highlight and the row's focus: it
// passes new options with setOptions. Callbacks run inside runGuarded.
//
// Thread: the UI thread.

#include "ui/control_paint.h"
#include "ui/form_controls.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace qv {

class FocusRing;

struct SettingChoiceRowOptions {
  QString label;
  std::optional<qreal> labelWidth;  // a label column of that width (the dialog passes 96)
  QStringList options;
  int selectedIndex = -1;
  std::optional<int> highlightedIndex;
  bool focused = false;  // the dialog's highlight is on this row
  std::function<void(int)> onSelect;
  std::vector<QWidget*> customPills;  // replace the generated pills; owned by the row
  QWidget* below = nullptr;           // under custom pills; owned by the row
  std::function<void(const std::vector<int>&)> onLineCounts;
  int recountKey = 0;
  std::vector<TextStyleOverride> optionStyles;  // one per option, over the option style
  bool equalWidths = false;
  bool gridMode = false;
  std::optional<std::vector<ChoiceSwatch>> swatches;  // one per option
};

// The layouts a row chooses from.
enum class SettingChoiceLayout { custom, inlineRow, labelAbove, labelColumn, narrow };

// Equal pill widths: the column count c from c0 = floor((A + g) / (M + e +
// g)) clamped (grid mode: 1–5 from W 520, else 1–3; otherwise 2–6), rows
// r = ceil(n / c0), c = ceil(n / r); each pill (A − g(c − 1)) / c. Returns
// the width and c.
struct EqualPillWidths {
  qreal width;
  int columns;
};
EqualPillWidths equalPillWidths(qreal available, qreal widestText, int count, bool gridMode, bool swatches,
                                int windowWidth);

class SettingChoiceRow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingChoiceRow(SettingChoiceRowOptions options, QWidget* parent = nullptr);

  // Replaces the options: the row is rebuilt, and the reported line counts
  // are forgotten when the recount key changed or on-line-counts is newly
  // given.
  void setOptions(SettingChoiceRowOptions options);

  SettingChoiceLayout layoutKind() const { return kind_; }
  QLabel* labelView() const { return label_; }
  // The generated pills (empty with custom pills), and the rings around them.
  const std::vector<ChoicePill*>& pills() const { return pills_; }
  const std::vector<FocusRing*>& pillRings() const { return pillRings_; }
  FocusRing* ring() const { return ring_; }
  QWidget* pillArea() const { return area_; }
  // The vertical padding of the chosen layout.
  int verticalPadding() const;
  // "Ag" in option 0's style under the text scale, plus 14.4.
  qreal pillLineHeight() const;

  // Lays the content out in `width` (inside the ring's padding); returns its
  // height, and places the children with `apply`.
  int placeContent(int width, bool apply);

 protected:
  bool event(QEvent* event) override;

 private:
  void build();
  TextStyle optionStyle(int index) const;
  qreal textWidth(const QString& text, const TextStyle& style) const;
  // Flows `items` from (x, y) in `width`, `gap` apart, each line aligned to
  // the end with `alignEnd`; returns the height used.
  int flow(const std::vector<QWidget*>& items, int x, int y, int width, int gap, bool alignEnd, bool apply);
  void scheduleLineCounts();
  void reportLineCounts();

  SettingChoiceRowOptions options_;
  FocusRing* ring_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* label_ = nullptr;
  QWidget* area_ = nullptr;
  std::vector<ChoicePill*> pills_;
  std::vector<FocusRing*> pillRings_;
  SettingChoiceLayout kind_ = SettingChoiceLayout::narrow;
  std::vector<int> lastCounts_;
  bool countsPending_ = false;
};

}  // namespace qv
