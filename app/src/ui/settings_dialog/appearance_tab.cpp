/*
 * Turns appearance settings into rows of options with the current index, and turns a picked index
 * back into a write. An option's position doubles as its index in the matching choice list, so
 * labels, font families and swatches must keep that order. The rows are snapshots: each reads its
 * setting once, when it is built. The theme row also exists as a widget, which puts a
 * SettingChoiceRow inside a SettingDigits layer so that pills and digit keys reach the same
 * handler.
 */
#include "ui/settings_dialog/appearance_tab.h"

#include "core/background_task.h"
#include "keyboard/action.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/keyboard_hints.h"
#include "settings/app_theme_choice.h"
#include "settings/chart_font_choice.h"
#include "settings/shortcut_hints_setting.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/setting_choice_row.h"
#include "ui/theme/app_theme.h"

#include <QVBoxLayout>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

using settings_dialog_detail::indexIn;
using settings_dialog_detail::SettingKind;
using settings_dialog_detail::SettingRow;

// Sizes the intent table below and caps the bound digits, so the index into that table stays in
// range.
constexpr int kMaxDigits = 9;

// Entry i serves the key i + 1. Each digit needs its own intent because the action registered for
// it carries the index.
constexpr std::array<Intent, kMaxDigits> kRowDigitIntents = {
    Intent{"SettingRowDigit1Intent"}, Intent{"SettingRowDigit2Intent"}, Intent{"SettingRowDigit3Intent"},
    Intent{"SettingRowDigit4Intent"}, Intent{"SettingRowDigit5Intent"}, Intent{"SettingRowDigit6Intent"},
    Intent{"SettingRowDigit7Intent"}, Intent{"SettingRowDigit8Intent"}, Intent{"SettingRowDigit9Intent"},
};

// The order of the pills. Both the selected index and the pick go through this array, so
// reordering it moves the labels and their meaning together.
constexpr std::array<ChartFontChoice, 4> kChartFonts = {ChartFontChoice::system, ChartFontChoice::atkinsonHyperlegible,
                                                        ChartFontChoice::bitter, ChartFontChoice::jetBrainsMono};

// Runs a controller's write to its end without awaiting it: the controller
// has published the value already, and a failed write is only logged.
void storeDetached(const QString& what, QCoro::Task<> writing) { runDetached(what, std::move(writing)); }

// The theme's write reports a failed file write as false: the choice stays
// published for the run either way.
QCoro::Task<> awaitThemeWrite(QCoro::Task<bool> writing) { co_await std::move(writing); }

SettingRow themeRow(QPointer<QWidget> context) {
  SettingRow row;
  row.label = QString::fromUtf16(kThemeRowLabel);
  for (AppThemeChoice choice : kAppThemeChoices) row.options << labelOf(choice);
  row.selectedIndex = indexIn(kAppThemeChoices, ThemeModeScope::of(context).value());
  row.onSelect = [context](int index) {
    // The row may outlive the widget it was built for; the guarded pointer is then null and the
    // pick is dropped, as is an index outside the list.
    if (!context || index < 0 || index >= static_cast<int>(kAppThemeChoices.size())) return;
    ThemeModeController& theme = ThemeModeScope::of(context);
    // storeDetached takes a task without a result, so awaitThemeWrite stands between it and the
    // bool that setTheme yields.
    storeDetached(u"Storing the theme"_s,
                  awaitThemeWrite(theme.setTheme(kAppThemeChoices[static_cast<std::size_t>(index)])));
  };
  return row;
}

SettingRow chartFontRow(QPointer<QWidget> context) {
  SettingRow row;
  row.label = u"Chart font"_s;
  for (ChartFontChoice font : kChartFonts) {
    row.options << labelOf(font);
    QStringList families;
    if (const std::optional<QString> family = fontFamilyOf(font)) families << *family << fallbackFamiliesOf(font);
    // Pushed for a font without a family of its own as well, as an empty list, so that entry i
    // keeps belonging to option i.
    row.optionFamilies.push_back(families);
  }
  row.selectedIndex = indexIn(kChartFonts, ChartFontScope::of(context).value());
  row.onSelect = [context](int index) {
    if (!context || index < 0 || index >= static_cast<int>(kChartFonts.size())) return;
    storeDetached(u"Storing the chart font"_s,
                  ChartFontScope::of(context).setFont(kChartFonts[static_cast<std::size_t>(index)]));
  };
  return row;
}

SettingRow sectionColourRow(QPointer<QWidget> context) {
  SettingRow row;
  row.label = u"Section colour"_s;
  row.options = {u"Off"_s, u"Chorus + bridge"_s};
  row.selectedIndex = SectionColourScope::of(context).value() ? 1 : 0;
  row.onSelect = [context](int index) {
    if (!context || index < 0 || index > 1) return;
    // Index 0 is "Off" and index 1 turns the colour on, matching the selected index above.
    storeDetached(u"Storing the section colour"_s, SectionColourScope::of(context).setEnabled(index == 1));
  };
  return row;
}

SettingRow shortcutHintsRow(std::shared_ptr<const SettingsRepository> settings) {
  SettingRow row;
  row.label = u"Shortcut hints"_s;
  row.options = {u"Auto"_s, u"Off"_s};
  // The stored value means "off", so true selects the second pill, and picking index 1 stores
  // true.
  row.selectedIndex = shortcutHintsOff().value() ? 1 : 0;
  // Captures the repository instead of a widget, so there is no context to check here.
  row.onSelect = [settings](int index) {
    if (index < 0 || index > 1) return;
    storeDetached(u"Storing the shortcut hints"_s, setShortcutHintsOff(settings, index == 1));
  };
  return row;
}

SettingChoiceRowOptions themeChoiceOptions(const ThemeSettingsRowOptions& options) {
  SettingChoiceRowOptions o;
  o.label = QString::fromUtf16(kThemeRowLabel);
  for (AppThemeChoice choice : kAppThemeChoices) o.options << labelOf(choice);
  o.selectedIndex = options.selectedIndex;
  o.highlightedIndex = options.highlightedIndex;
  o.focused = options.focused;
  o.onSelect = options.onSelect;
  o.onLineCounts = options.onLineCounts;
  // A missing generation counts as 0. The key therefore changes when a generation arrives,
  // advances or goes away, unless it is 0 itself, and a changed key makes the row forget its
  // reported line counts.
  o.recountKey = options.revealGeneration.value_or(0);
  o.equalWidths = true;
  o.gridMode = true;
  o.swatches = ThemeSettingsRow::swatches();
  return o;
}

}  // namespace

std::vector<SettingRow> appearanceRows(QWidget* context, std::shared_ptr<const SettingsRepository> settings) {
  const QPointer<QWidget> guard(context);
  std::vector<SettingRow> rows;
  rows.push_back(themeRow(guard));
  if (settings) {
    rows.push_back(chartFontRow(guard));
    rows.push_back(sectionColourRow(guard));
  }
  // Moved only here, after the test above has used it. This row is added without a repository too,
  // so the pointer it receives can be null.
  rows.push_back(shortcutHintsRow(std::move(settings)));
  return rows;
}

SettingDigits::SettingDigits(int count, std::function<void(int)> onSelect, QWidget* child, QWidget* parent)
    : ShortcutLayer(parent), onSelect_(std::move(onSelect)) {
  // A click on a pill (which takes no focus itself) lands the focus here.
  setFocusPolicy(Qt::ClickFocus);
  setChild(child);
  ShortcutMap keys;
  ActionScope& actions = ActionScope::on(this);
  // A count of 12 binds nine digits, and a negative count binds none.
  const int digits = std::clamp(count, 0, kMaxDigits);
  for (int i = 0; i < digits; ++i) {
    const Intent intent = kRowDigitIntents[static_cast<std::size_t>(i)];
    // Relies on the digit key codes being consecutive: i = 3 gives Qt::Key_4.
    keys.bind({.key = static_cast<Qt::Key>(Qt::Key_1 + i)}, intent);
    // The action looks up onSelect_ when the key is pressed, so setOnSelect() can swap the handler
    // without binding the keys again.
    actions.setAction(intent, std::make_shared<CallbackAction>([this, i] {
                        if (onSelect_) onSelect_(i);
                      }));
  }
  setBindings(std::move(keys));
}

const std::vector<ChoiceSwatch>& ThemeSettingsRow::swatches() {
  // Builds a whole theme for each choice, so the list is kept in a static; the returned reference
  // stays valid from then on. Swatch i belongs to option i because both loops walk
  // kAppThemeChoices.
  static const std::vector<ChoiceSwatch> built = [] {
    std::vector<ChoiceSwatch> list;
    for (AppThemeChoice choice : kAppThemeChoices) {
      const AppTheme theme = buildAppTheme(choice);
      list.push_back({theme.scheme.surface, theme.chordAccent(), theme.scheme.primary});
    }
    return list;
  }();
  return built;
}

ThemeSettingsRow::ThemeSettingsRow(ThemeSettingsRowOptions options, QWidget* parent) : QWidget(parent) {
  setObjectName(u"settings-theme-row"_s);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  row_ = new SettingChoiceRow(themeChoiceOptions(options));
  digits_ = new SettingDigits(static_cast<int>(kAppThemeChoices.size()), options.onSelect, row_, this);
  fill->addWidget(digits_);
  // The number of lines the pills need depends on the width, so the height does too.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  revealOnNewGeneration(options);
}

void ThemeSettingsRow::setOptions(ThemeSettingsRowOptions options) {
  // The digit keys and the pills hold separate copies of the handler. Both have to be replaced, or
  // a key and a click would act differently.
  digits_->setOnSelect(options.onSelect);
  row_->setOptions(themeChoiceOptions(options));
  // New options can change the height, so the parent layout is told to ask for it again.
  updateGeometry();
  revealOnNewGeneration(options);
}

void ThemeSettingsRow::revealOnNewGeneration(const ThemeSettingsRowOptions& options) {
  // Generations 3, 3, none, 3, 4 schedule a reveal for the first 3 and for 4. A call without a
  // generation leaves the remembered one in place, so coming back with the same number does not
  // scroll again.
  if (!options.revealGeneration || options.revealGeneration == revealedGeneration_) return;
  revealedGeneration_ = options.revealGeneration;
  const int index = options.highlightedIndex.value_or(options.selectedIndex);
  // Once laid out, the highlighted pill comes into sight, also when the
  // grid is taller than the view that scrolls it.
  const QPointer<ThemeSettingsRow> guard(this);
  afterFirstFrame(this, [guard, index] {
    // The pills are fetched when the callback runs, because setOptions() may have rebuilt them
    // since it was scheduled. The index dates from the scheduling and is checked against the
    // current list; -1 means nothing was selected.
    if (!guard || index < 0 || static_cast<std::size_t>(index) >= guard->row_->pills().size()) return;
    revealKeepVisible(guard->row_->pills()[static_cast<std::size_t>(index)]);
  });
}

int ThemeSettingsRow::heightForWidth(int width) const { return row_->heightForWidth(width); }

QSize ThemeSettingsRow::sizeHint() const { return row_->sizeHint(); }

}  // namespace qv
