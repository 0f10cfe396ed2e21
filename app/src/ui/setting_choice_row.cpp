/*
 * Shows a label with a set of choice pills and picks an arrangement that suits the space. build()
 * remakes the whole content from the options, and placeContent() does all the geometry: RowContent
 * calls it to learn a height and again, on resize, to move the widgets. Both uses share the same
 * sums, so the promised height and the placed one agree for the same widths. A placement also
 * records the chosen arrangement and may queue a report of how many pills stand on each line,
 * which is read back from their positions.
 */
#include "ui/setting_choice_row.h"

#include "keyboard/action.h"
#include "ui/dialog_text.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/metrics/text_width.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

// This is compared with the width of the window, whereas kCustomColumnFrom is compared with the
// width of the row's own content.
constexpr int kWideWindow = 520;
constexpr int kCustomColumnFrom = 400;
constexpr int kLabelColumn = 96;
constexpr int kRingPaddingX = 8;
constexpr qreal kRowRingRadius = 8;
constexpr int kPillRingPadding = 2;
constexpr qreal kPillRingRadius = 10;
constexpr int kMaxNumberedChoices = 9;

// The row's content inside its ring: its height follows its width.
class RowContent : public QWidget {
 public:
  explicit RowContent(SettingChoiceRow* row) : row_(row) {}
  bool hasHeightForWidth() const override { return true; }
  // With false nothing is moved, so a layout can ask about several widths without side effects on
  // the widgets.
  int heightForWidth(int width) const override { return row_->placeContent(width, false); }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  // A zero minimum leaves the layout free to make the row narrower than the width of 400 in its
  // hint.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { row_->placeContent(width(), true); }

 private:
  SettingChoiceRow* row_;
};

// The small subtraction absorbs floating-point noise: 24.0000000001 stays 24, while 24.4 still
// becomes 25.
int ceilInt(qreal v) { return static_cast<int>(std::ceil(v - 1e-9)); }

}  // namespace

// First finds how many columns fit, then evens out the rows. With 400 available, a widest text of
// 50, 6 pills, grid mode, no swatches and a wide window, 406 / 82.4 gives 4 columns. That makes 2
// rows, which need only 3 columns, so the pills stand 3 and 3 instead of 4 and 2, each (400 - 12)
// / 3 = 129.33 wide. The count must be at least 1, or the row count would be 0 and divide the next
// step.
EqualPillWidths equalPillWidths(qreal available, qreal widestText, int count, bool gridMode, bool swatches,
                                int windowWidth) {
  const qreal gap = gridMode ? 6 : 4;
  const qreal extra = swatches ? 22.4 : 26.4;
  // The gap is added to the available width because n pills have only n - 1 gaps between them.
  int c0 = static_cast<int>(std::floor((available + gap) / (widestText + extra + gap)));
  if (gridMode) {
    c0 = std::clamp(c0, 1, windowWidth >= kWideWindow ? 5 : 3);
  } else {
    // Outside grid mode the first guess is at least two columns, even when the widest text would
    // not fit that way.
    c0 = std::clamp(c0, 2, 6);
  }
  const int rows = (count + c0 - 1) / c0;
  const int columns = (count + rows - 1) / rows;
  return {(available - gap * (columns - 1)) / columns, columns};
}

SettingChoiceRow::SettingChoiceRow(SettingChoiceRowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  build();
}

void SettingChoiceRow::setOptions(SettingChoiceRowOptions options) {
  // Both keys are compared before the old options are overwritten. Clearing the last counts makes
  // the next report go out even if the numbers are the same.
  const bool recount = options.recountKey != options_.recountKey || (options.onLineCounts && !options_.onLineCounts);
  options_ = std::move(options);
  if (recount) lastCounts_.clear();
  build();
}

void SettingChoiceRow::build() {
  // Views passed in again outlive the old content.
  for (QWidget* pill : options_.customPills) pill->setParent(nullptr);
  if (options_.below) options_.below->setParent(nullptr);
  // The content goes with its ring, so the lists of pills and rings that pointed into it are
  // emptied right after.
  delete ring_;
  pills_.clear();
  pillRings_.clear();
  content_ = new RowContent(this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  content_->setSizePolicy(policy);
  label_ = plainLabel(options_.label, content_);
  label_->setWordWrap(true);
  // The area has no layout of its own; placeContent() sets the position of everything inside it.
  area_ = new QWidget(content_);
  area_->setObjectName(u"setting-choice-pills"_s);
  // Custom pills replace the options entirely, and the view below is used only together with them.
  if (!options_.customPills.empty()) {
    for (QWidget* pill : options_.customPills) pill->setParent(area_);
    if (options_.below) options_.below->setParent(content_);
  } else {
    for (int i = 0; i < options_.options.size(); ++i) {
      ChoicePillOptions o;
      o.label = options_.options[i];
      o.selected = i == options_.selectedIndex;
      o.onTap = [this, i] {
        // The callback is looked up at the time of the tap, not when the pill is made.
        if (options_.onSelect) options_.onSelect(i);
      };
      // The first nine pills get the digits 1 to 9; later ones have no shortcut.
      if (i < kMaxNumberedChoices) o.shortcut = QString::number(i + 1);
      // The lists of styles and swatches may be shorter than the options; the pills beyond their
      // end keep the defaults.
      if (static_cast<std::size_t>(i) < options_.optionStyles.size()) {
        o.labelStyle = options_.optionStyles[static_cast<std::size_t>(i)];
      }
      if (options_.swatches && static_cast<std::size_t>(i) < options_.swatches->size()) {
        o.swatch = (*options_.swatches)[static_cast<std::size_t>(i)];
      }
      auto* pill = new ChoicePill(o);
      // Equal widths: the pill fills the cell its ring is given.
      if (options_.equalWidths) pill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      auto* ring = new FocusRing(pill, kPillRingPadding, kPillRingRadius, false, area_);
      // A pill's ring shows only while the row itself is focused.
      ring->setFocused(options_.focused && options_.highlightedIndex == i);
      pills_.push_back(pill);
      pillRings_.push_back(ring);
    }
  }
  ring_ = new FocusRing(content_, 0, kRowRingRadius, false, this);
  ring_->setObjectName(u"setting-choice-row-ring"_s);
  const QMargins m = ring_->layout()->contentsMargins();
  // The side padding is added to the margins the ring already has, so its own space is kept.
  ring_->layout()->setContentsMargins(m.left() + kRingPaddingX, m.top(), m.right() + kRingPaddingX, m.bottom());
  ring_->setFocused(options_.focused);
  layout()->addWidget(ring_);
  // The watch is tied to the label, which is remade on each build. The direct call after it
  // applies the present theme.
  watchTheme(label_, [this](const AppTheme& theme) { applyTextStyle(label_, dialogBodyStyle(theme.scheme)); });
  applyTextStyle(label_, dialogBodyStyle(themeForPainting(this).scheme));
  updateGeometry();
}

TextStyle SettingChoiceRow::optionStyle(int index) const {
  TextStyle style = themeForPainting(const_cast<SettingChoiceRow*>(this)).text.bodyMedium;
  style.size = 12;
  style.weight = 600;
  if (index >= 0 && static_cast<std::size_t>(index) < options_.optionStyles.size()) {
    // The option's own style is laid over the 12 at 600 default, and an index without a style gets
    // that default. The widths that decide the arrangement are measured with this result.
    style = options_.optionStyles[static_cast<std::size_t>(index)].over(style);
  }
  return style;
}

qreal SettingChoiceRow::textWidth(const QString& text, const TextStyle& style) const {
  return measureTextWidth(text, style.font(font()), textScaleOf(const_cast<SettingChoiceRow*>(this)));
}

qreal SettingChoiceRow::pillLineHeight() const {
  const QFont font = textScaleOf(const_cast<SettingChoiceRow*>(this)).scaled(optionStyle(0).font(this->font()));
  return QFontMetricsF(font).height() + 14.4;
}

// These numbers repeat the paddings used in placeContent() and must change with them. The answer
// refers to the last applied arrangement, not to one that was merely measured.
int SettingChoiceRow::verticalPadding() const {
  switch (kind_) {
    case SettingChoiceLayout::inlineRow:
    case SettingChoiceLayout::narrow: return 4;
    case SettingChoiceLayout::labelAbove: return options_.gridMode ? 0 : 4;
    default: return 0;
  }
}

int SettingChoiceRow::flow(const std::vector<QWidget*>& items, int x0, int y0, int width, int gap, bool alignEnd,
                           bool apply) {
  // Lines of items, then each line placed (aligned to the end when asked).
  std::vector<std::vector<QWidget*>> lines(1);
  int lineW = 0;
  for (QWidget* item : items) {
    const int w = item->sizeHint().width();
    // In a width of 100 with gap 4, items of 40 go two to a line: 84 fits, 128 does not. An item
    // wider than the whole width still gets a line, because an empty line is never broken.
    if (!lines.back().empty() && lineW + gap + w > width) {
      lines.emplace_back();
      lineW = 0;
    }
    lineW += (lines.back().empty() ? 0 : gap) + w;
    lines.back().push_back(item);
  }
  int y = y0;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    // Starting at minus one gap cancels the gap added before the first item, so two items of 40
    // use -4 + 44 + 44 = 84.
    int used = -gap;
    int lineH = 0;
    for (QWidget* item : line) {
      used += gap + item->sizeHint().width();
      lineH = std::max(lineH, item->sizeHint().height());
    }
    int x = alignEnd ? x0 + width - used : x0;
    for (QWidget* item : line) {
      const QSize hint = item->sizeHint();
      if (apply) item->setGeometry(x, y, hint.width(), hint.height());
      x += hint.width() + gap;
    }
    y += lineH + gap;
  }
  // The gap after the last line is taken off. Without items the sum is negative, and the result is
  // 0.
  return std::max(0, y - y0 - gap);
}

// Every move of a widget here depends on `apply`; the returned height does not. Keep new geometry
// behind that test, or measuring would disturb the row. Custom pills are handled first, then the
// wide window without a label column, the wide window with one, and the narrow window.
int SettingChoiceRow::placeContent(int width, bool apply) {
  // For a row that has no parent yet, window() is the row itself, so its own width decides.
  const int W = window()->width();
  const int n = options_.customPills.empty() ? static_cast<int>(options_.options.size())
                                             : static_cast<int>(options_.customPills.size());
  std::vector<QWidget*> items;
  if (options_.customPills.empty()) {
    items.assign(pillRings_.begin(), pillRings_.end());
  } else {
    items = options_.customPills;
  }
  const auto labelHeight = [this](int w) { return label_->heightForWidth(std::max(1, w)); };
  SettingChoiceLayout kind;
  int height = 0;

  if (!options_.customPills.empty()) {
    kind = SettingChoiceLayout::custom;
    const bool column = width >= kCustomColumnFrom;
    const int left = column ? kLabelColumn : 0;
    const int top = column ? 0 : labelHeight(width) + 4;
    if (apply) label_->setGeometry(0, 0, column ? kLabelColumn : width, labelHeight(column ? kLabelColumn : width));
    // The pills share the rest equally, 6 apart, top-aligned.
    const int room = width - left;
    // At a width of 500 the room is 404, and three pills get (404 - 12) / 3 = 130 in whole pixels,
    // leaving 2 unused at the right.
    const int each = n > 0 ? (room - 6 * (n - 1)) / n : 0;
    int pillsH = 0;
    for (int i = 0; i < n; ++i) {
      QWidget* pill = items[static_cast<std::size_t>(i)];
      const int h = pill->hasHeightForWidth() ? pill->heightForWidth(each) : pill->sizeHint().height();
      if (apply) pill->setGeometry(i * (each + 6), 0, each, h);
      pillsH = std::max(pillsH, h);
    }
    int belowH = 0;
    if (options_.below) {
      belowH = options_.below->hasHeightForWidth() ? options_.below->heightForWidth(room)
                                                   : options_.below->sizeHint().height();
      if (apply) options_.below->setGeometry(left, top + pillsH, room, belowH);
    }
    if (apply) area_->setGeometry(left, top, room, pillsH);
    // Beside a label column the height is the taller of the two sides. Stacked, `top` already
    // contains the label.
    height = std::max(column ? labelHeight(kLabelColumn) : 0, top + pillsH + belowH);
  } else {
    const int gap = options_.gridMode ? 6 : 4;
    // The pill area below the label, or beside a label column.
    const auto placeArea = [&](int x, int y, int areaW) {
      if (options_.equalWidths && n > 0) {
        qreal widest = 0;
        for (int i = 0; i < n; ++i) widest = std::max(widest, textWidth(options_.options[i], optionStyle(i)));
        const EqualPillWidths eq =
            equalPillWidths(areaW, widest, n, options_.gridMode, options_.swatches.has_value(), W);
        int rowH = 0;
        for (QWidget* item : items) rowH = std::max(rowH, item->sizeHint().height());
        const int rows = (n + eq.columns - 1) / eq.columns;
        if (apply) {
          for (int i = 0; i < n; ++i) {
            const int c = i % eq.columns;
            const int r = i / eq.columns;
            // Both edges are rounded from exact positions, so errors do not add up. Three pills of
            // 129.33 with gap 6 in 400 cover 0 to 129, 135 to 265 and 271 to 400.
            const int left = static_cast<int>(std::lround(c * (eq.width + gap)));
            const int right = static_cast<int>(std::lround(c * (eq.width + gap) + eq.width));
            items[static_cast<std::size_t>(i)]->setGeometry(left, r * (rowH + gap), right - left, rowH);
          }
        }
        if (apply) area_->setGeometry(x, y, areaW, rows * rowH + (rows - 1) * gap);
        return rows * rowH + (rows - 1) * gap;
      }
      // The items are children of the area, so they flow from 0, 0 and only the area is moved to x
      // and y.
      const int h = flow(items, 0, 0, areaW, gap, false, apply);
      if (apply) area_->setGeometry(x, y, areaW, h);
      return h;
    };
    if (W >= kWideWindow && !options_.labelWidth) {
      // Grid mode or more than five options put the label above without trying a single line.
      const bool forced = options_.gridMode || n > 5;
      bool fits = false;
      const qreal labelW = textWidth(options_.label, dialogBodyStyle(themeForPainting(this).scheme));
      if (!forced) {
        // A label of 80 and three texts of 30 need 80 + 12 + 8 + 3 * 56.4 = 269.2 to stand on one
        // line.
        qreal inlineW = labelW + 12 + 4 * std::max(0, n - 1);
        for (int i = 0; i < n; ++i) inlineW += textWidth(options_.options[i], optionStyle(i)) + 26.4;
        fits = inlineW <= width;
      }
      if (fits) {
        kind = SettingChoiceLayout::inlineRow;
        int pillsW = -4;
        int pillsH = 0;
        for (QWidget* item : items) {
          pillsW += 4 + item->sizeHint().width();
          pillsH = std::max(pillsH, item->sizeHint().height());
        }
        pillsW = std::max(0, pillsW);
        // The pills keep their hinted widths and the label gets the rest, wrapping when that is
        // too little. The row height then follows the taller of the two.
        const int labelRoom = std::max(0, width - 12 - pillsW);
        const int pad = 4;
        const int h = std::max(pillsH, labelHeight(labelRoom));
        if (apply) {
          label_->setGeometry(0, pad + (h - labelHeight(labelRoom)) / 2, labelRoom, labelHeight(labelRoom));
          area_->setGeometry(labelRoom + 12, pad, width - labelRoom - 12, h);
          flow(items, 0, (h - pillsH) / 2, width - labelRoom - 12, 4, true, true);
        }
        height = h + 2 * pad;
      } else {
        kind = SettingChoiceLayout::labelAbove;
        const int pad = options_.gridMode ? 0 : 4;
        const int lh = labelHeight(width);
        if (apply) label_->setGeometry(0, pad, width, lh);
        height = pad + lh + 8 + placeArea(0, pad + lh + 8, width) + pad;
      }
    } else if (W >= kWideWindow) {
      kind = SettingChoiceLayout::labelColumn;
      const int column = static_cast<int>(*options_.labelWidth);
      const int block = ceilInt(pillLineHeight());
      const int lh = labelHeight(column);
      // A short label is centred on the first line of pills: with a block of 30 and a label of 16
      // it starts at 7. A label taller than the block starts at the top.
      if (apply) label_->setGeometry(0, lh < block ? (block - lh) / 2 : 0, column, lh);
      height = std::max({block, lh, placeArea(column, 0, width - column)});
    } else {
      kind = SettingChoiceLayout::narrow;
      const int lh = labelHeight(width);
      if (apply) label_->setGeometry(0, 4, width, lh);
      height = 4 + lh + 8 + placeArea(0, 4 + lh + 8, width) + 4;
    }
  }
  if (apply) {
    // The arrangement is stored only for a real placement, so a trial measurement cannot change
    // the padding or the line counts.
    kind_ = kind;
    scheduleLineCounts();
  }
  return height;
}

void SettingChoiceRow::scheduleLineCounts() {
  if (!options_.onLineCounts || countsPending_) return;
  if (kind_ == SettingChoiceLayout::inlineRow || kind_ == SettingChoiceLayout::custom) return;
  countsPending_ = true;
  // The report waits for the event loop, so the callback does not run in the middle of a layout.
  // The pending flag merges several placements into one report, and the timer is dropped if the
  // row is destroyed first.
  QTimer::singleShot(0, this, [this] {
    countsPending_ = false;
    reportLineCounts();
  });
}

void SettingChoiceRow::reportLineCounts() {
  if (!options_.onLineCounts) return;
  // The arrangement is checked again because it may have changed since the report was queued.
  if (kind_ == SettingChoiceLayout::inlineRow || kind_ == SettingChoiceLayout::custom) return;
  std::vector<int> counts;
  std::optional<int> lastY;
  for (QWidget* item : pillRings_) {
    // A change of y starts a new line, so pills at 0, 0, 0, 34, 34 give the counts 3 and 2.
    if (!lastY || std::abs(item->y() - *lastY) > 0.01) counts.push_back(0);
    ++counts.back();
    lastY = item->y();
  }
  if (counts == lastCounts_) return;
  // The counts are stored before the callback runs, so a callback that causes another layout with
  // the same lines is not called again.
  lastCounts_ = counts;
  runGuarded(u"setting row line counts"_s, [this, counts] { options_.onLineCounts(counts); });
}

bool SettingChoiceRow::event(QEvent* event) {
  // A scope change can alter the text size and with it the height, so the parent layout is asked
  // to measure the row again.
  if (event->type() == ScopeChangeEvent::type()) updateGeometry();
  return QWidget::event(event);
}

}  // namespace qv
