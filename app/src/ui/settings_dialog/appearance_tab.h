#pragma once

// The Appearance tab of the settings dialog: its rows (theme, chart font,
// section colour, shortcut hints), the theme row's swatch grid and the
// digit keys a row binds while the keyboard focus is inside it.
//
// Thread: the UI thread.

#include "repositories/settings_repository.h"
#include "ui/form_controls.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/settings_dialog/setting_row.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class SettingChoiceRow;

// The label that identifies the theme row.
inline constexpr char16_t kThemeRowLabel[] = u"Theme";

// The rows of the tab, read now from the scopes above `context`: "Theme"
// and "Shortcut hints" always, "Chart font" and "Section colour" between
// them only with `settings`. Each on-select looks its controller up above
// `context` when it runs and stores without awaiting the write; nothing
// runs once `context` is gone.
std::vector<settings_dialog_detail::SettingRow> appearanceRows(QWidget* context,
                                                               std::shared_ptr<const SettingsRepository> settings);

// Binds the digits 1 to min(count, 9) to on-select with digit - 1 while the
// keyboard focus is inside the row; a click inside the row gives it that
// focus. The dialog's own digit keys apply otherwise.
class SettingDigits : public ShortcutLayer {
  Q_OBJECT
 public:
  SettingDigits(int count, std::function<void(int)> onSelect, QWidget* child, QWidget* parent = nullptr);

  void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }

 private:
  std::function<void(int)> onSelect_;
};

// What the dialog hands the theme row. The last three are given only while
// the row is the dialog's focused row.
struct ThemeSettingsRowOptions {
  int selectedIndex = -1;
  bool focused = false;
  std::function<void(int)> onSelect;
  std::optional<int> highlightedIndex;
  std::function<void(const std::vector<int>&)> onLineCounts;
  std::optional<int> revealGeneration;
};

// The theme row: a grid of swatch pills of equal width, one per theme in
// its own colours, wrapped in the row's digit keys (1 to 9). Each new
// reveal generation scrolls its highlighted pill into view after the next
// frame.
class ThemeSettingsRow : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeSettingsRow(ThemeSettingsRowOptions options, QWidget* parent = nullptr);

  // Shows new options in place; the digit wrapper (and a focus inside it)
  // stays.
  void setOptions(ThemeSettingsRowOptions options);

  // One swatch per theme in declaration order: fill the theme's surface,
  // text its chord accent, bar its primary colour. Built once per process.
  static const std::vector<ChoiceSwatch>& swatches();

  SettingChoiceRow* choiceRow() const { return row_; }
  SettingDigits* digits() const { return digits_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  // A new reveal generation scrolls the highlighted pill into view.
  void revealOnNewGeneration(const ThemeSettingsRowOptions& options);

  SettingChoiceRow* row_;
  SettingDigits* digits_;
  std::optional<int> revealedGeneration_;
};

}  // namespace qv
