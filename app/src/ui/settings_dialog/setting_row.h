#pragma once

// The row model every tab of the settings dialog shares: one immutable row
// per setting, built afresh from the current settings at each rebuild.
// Pure values; the UI thread calls the callbacks.

#include "ui/control_paint.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace qv::settings_dialog_detail {

// How a row is drawn and how the keys act on it.
enum class SettingKind { choice, stepper, instruments, reports, version };

struct SettingRow {
  // The static no-op of rows without options.
  static void noSelect(int) {}

  SettingKind kind = SettingKind::choice;
  // Also the identity of the theme row ("Theme").
  QString label;
  // Empty for instruments, reports and version rows.
  QStringList options;
  // -1 when the current value is not among the options.
  int selectedIndex = -1;
  std::function<void(int)> onSelect = noSelect;
  // One style per option over the pill's own, and the font families each
  // option's label is drawn in (the chart-font row; empty: the pill's own).
  std::vector<TextStyleOverride> optionStyles;
  std::vector<QStringList> optionFamilies;
  bool enabled = true;
};

// The place of `value` among a row's option values; -1 when it is none of
// them.
template <class T, std::size_t N>
int indexIn(const std::array<T, N>& values, const T& value) {
  const auto found = std::find(values.begin(), values.end(), value);
  return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

}  // namespace qv::settings_dialog_detail
