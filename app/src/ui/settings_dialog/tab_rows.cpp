// The rows of the Chords, Metronome and About tabs, and the dialog's writes
// behind them.
#include "analytics/desktop_reporting.h"
#include "core/background_task.h"
#include "metronome/metronome_click_preview.h"
#include "settings/chord_display_options.h"
#include "settings/metronome_settings_controller.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/settings_dialog/chords_tab.h"
#include "ui/settings_dialog/instrument_settings_controller.h"
#include "ui/settings_dialog/metronome_tab.h"
#include "ui/settings_dialog/settings_dialog.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

using settings_dialog_detail::indexIn;
using settings_dialog_detail::SettingKind;
using settings_dialog_detail::SettingRow;

// The values of the three chord arrays stand in the order of the option labels that chordsRows()
// passes along with them. An option index picks the value at the same position: index 1 of
// kShadings is soft, under the label "Soft". Reorder an array and its labels together, or a choice
// stores the wrong value.
constexpr std::array<ChordPosition, 2> kPositions = {ChordPosition::above, ChordPosition::inline_};
constexpr std::array<ChordShading, 3> kShadings = {ChordShading::off, ChordShading::soft, ChordShading::strong};
constexpr std::array<ChordNotation, 2> kNotations = {ChordNotation::standard, ChordNotation::german};
// The metronome rows make their labels by walking this array and kClickSounds, so here a
// reordering moves label and value together.
constexpr std::array<MetronomeClickMode, 3> kClickModes = {MetronomeClickMode::off, MetronomeClickMode::countIn,
                                                           MetronomeClickMode::always};
constexpr std::array<MetronomeClickSound, 3> kClickSounds = {MetronomeClickSound::click, MetronomeClickSound::wood,
                                                             MetronomeClickSound::beep};

// A choice row over one of the chord controllers of the scopes, looked up
// when an option is chosen; the write is not awaited.
template <class T, std::size_t N, class Lookup, class Write>
SettingRow chordRow(QString label, QStringList options, const std::array<T, N>& values, QPointer<QWidget> context,
                    Lookup lookup, Write write) {
  SettingRow row;
  row.label = std::move(label);
  row.options = std::move(options);
  // Read once, while the row is built; a later change in the controller shows only in a newly
  // built row.
  row.selectedIndex = indexIn(values, lookup(context).value());
  // Holds copies, never a reference to the row, so the handler can outlive it. The label is taken
  // from row.label because the parameter has already been moved from.
  row.onSelect = [values, context, lookup, write, label = row.label](int index) {
    // The context turns null when the dialog is destroyed, so a late call then does nothing, like
    // an index outside the options.
    if (!context || index < 0 || index >= static_cast<int>(N)) return;
    runDetached(u"Storing "_s + label, write(lookup(context), values[static_cast<std::size_t>(index)]));
  };
  return row;
}

}  // namespace

// Without a repository the tab has no rows, and the chord scopes are not looked up at all.
std::vector<SettingRow> SettingsDialog::chordsRows() {
  if (!settings_) return {};
  const QPointer<QWidget> context(this);
  std::vector<SettingRow> rows;
  rows.push_back(chordRow(
      u"Chord position"_s, {u"Above lyrics"_s, u"Inline"_s}, kPositions, context,
      [](QWidget* c) -> ChordPositionController& { return ChordPositionScope::of(c); },
      [](ChordPositionController& c, ChordPosition v) { return c.setPosition(v); }));
  rows.push_back(chordRow(
      u"Chord shading"_s, {u"Off"_s, u"Soft"_s, u"Strong"_s}, kShadings, context,
      [](QWidget* c) -> ChordShadingController& { return ChordShadingScope::of(c); },
      [](ChordShadingController& c, ChordShading v) { return c.setShading(v); }));
  rows.push_back(chordRow(
      u"Chord notation"_s, {u"Standard (B♭, B)"_s, u"German (B, H)"_s}, kNotations, context,
      [](QWidget* c) -> ChordNotationController& { return ChordNotationScope::of(c); },
      [](ChordNotationController& c, ChordNotation v) { return c.setNotation(v); }));
  // This row carries no options or handler of its own. focusInstrumentRow() finds it by its kind,
  // so the kind must stay unique within the tab.
  SettingRow help;
  help.kind = SettingKind::instruments;
  help.label = u"Chord help"_s;
  rows.push_back(help);
  return rows;
}

// Selections come from the dialog's own fields, not from the controller. The setters change those
// fields before they write, so rows built meanwhile already show the new choice.
std::vector<SettingRow> SettingsDialog::metronomeRows() {
  if (!settings_) return {};
  std::vector<SettingRow> rows;
  SettingRow countIn;
  countIn.kind = SettingKind::stepper;
  countIn.label = u"Count-in"_s;
  countIn.options = countInLabels();
  // The option index is the number of bars itself. The clamp keeps a field value outside the range
  // on an end option: -1 selects 0.
  countIn.selectedIndex = std::clamp(countInBars_, 0, kMaxCountInBars);
  countIn.onSelect = [this](int bars) { setCountInMeasures(bars); };
  rows.push_back(countIn);

  SettingRow click;
  click.label = u"Click"_s;
  for (MetronomeClickMode mode : kClickModes) click.options << labelOf(mode);
  click.selectedIndex = indexIn(kClickModes, clickMode_);
  click.onSelect = [this](int index) {
    if (index >= 0 && index < static_cast<int>(kClickModes.size())) {
      setClickMode(kClickModes[static_cast<std::size_t>(index)]);
    }
  };
  rows.push_back(click);

  SettingRow sound;
  sound.label = u"Click sound"_s;
  for (MetronomeClickSound s : kClickSounds) sound.options << labelOf(s);
  sound.selectedIndex = indexIn(kClickSounds, clickSound_);
  // Follows the click mode, so the row changes between enabled and disabled when the rows are
  // rebuilt after setClickMode().
  sound.enabled = clickMode_ != MetronomeClickMode::off;
  sound.onSelect = [this](int index) {
    if (index >= 0 && index < static_cast<int>(kClickSounds.size())) {
      setClickSound(kClickSounds[static_cast<std::size_t>(index)]);
    }
  };
  rows.push_back(sound);

  SettingRow flash;
  flash.label = u"Beat flash"_s;
  flash.options = {u"Off"_s, u"Flash"_s, u"Flash + bar"_s};
  // Two flags make three options, and flash_ decides first: with flash_ false and beatBar_ true
  // the row still shows "Off"; with both true it shows option 2, "Flash + bar".
  flash.selectedIndex = !flash_ ? 0 : (beatBar_ ? 2 : 1);
  flash.onSelect = [this](int option) { setBeatFlash(option); };
  rows.push_back(flash);
  return rows;
}

// The version row needs no repository and is there in every case. Its index is 1 behind the
// reports row and 0 without it.
std::vector<SettingRow> SettingsDialog::aboutRows() {
  std::vector<SettingRow> rows;
  if (settings_ && hasReportsSwitch()) {
    SettingRow reports;
    reports.kind = SettingKind::reports;
    reports.label = u"Reports"_s;
    rows.push_back(reports);
  }
  SettingRow version;
  version.kind = SettingKind::version;
  version.label = u"Version"_s;
  rows.push_back(version);
  return rows;
}

// The pattern of all the metronome setters: without a controller nothing changes; otherwise the
// field changes first, a redraw is scheduled, and the write runs detached, so the view does not
// wait for storage.
void SettingsDialog::setCountInMeasures(int bars) {
  if (!metronome_) return;
  countInBars_ = bars;
  scheduleRefresh();
  runDetached(u"Storing the count-in"_s, metronome_->set(u"metronome_count_in_measures"_s, QString::number(bars)));
}

void SettingsDialog::setClickMode(MetronomeClickMode mode) {
  if (!metronome_) return;
  clickMode_ = mode;
  scheduleRefresh();
  runDetached(u"Storing the click mode"_s, metronome_->set(u"metronome_click_mode"_s, storedText(mode)));
}

void SettingsDialog::setClickSound(MetronomeClickSound sound) {
  if (!metronome_) return;
  clickSound_ = sound;
  scheduleRefresh();
  runDetached(u"Storing the click sound"_s, metronome_->set(u"metronome_click_sound"_s, valueName(sound)));
  // Plays the sound just chosen without awaiting the write.
  preview_->play(sound);
}

// `apply` runs before this returns and is not kept, so a caller may pass a temporary lambda. It
// must set the field that belongs to `key`, or the view and the stored value drift apart.
void SettingsDialog::setToggle(const QString& key, bool value, const std::function<void(bool)>& apply) {
  if (!metronome_) return;
  apply(value);
  scheduleRefresh();
  runDetached(u"Storing "_s + key, metronome_->set(key, value ? u"true"_s : u"false"_s));
}

// Splits one option into two stored flags: 1 stores flash true and bar false, 2 stores both true,
// 0 stores only flash false.
void SettingsDialog::setBeatFlash(int option) {
  if (option < 0 || option > 2) return;
  setToggle(u"metronome_flash_enabled"_s, option != 0, [this](bool on) { flash_ = on; });
  // "Off" leaves the stored beat bar as it was.
  if (option != 0) setToggle(u"metronome_edge_pulse_enabled"_s, option == 2, [this](bool on) { beatBar_ = on; });
}

void SettingsDialog::toggleInstrumentAt(int index) {
  if (index < 0 || index >= static_cast<int>(kChordDiagramInstruments.size())) return;
  focusInstrumentRow(index);
  instruments_->toggle(kChordDiagramInstruments[static_cast<std::size_t>(index)]);
}

void SettingsDialog::focusInstrumentRow(int index) {
  // Searches the rows of the shown tab, so on a tab without an instruments row the focus and
  // highlight stay as they are.
  const std::vector<SettingRow> shown = rows();
  const auto found =
      std::find_if(shown.begin(), shown.end(), [](const SettingRow& r) { return r.kind == SettingKind::instruments; });
  if (found == shown.end()) return;
  setFocusedRow(static_cast<int>(found - shown.begin()));
  // Set after setFocusedRow(), so that this index stands whatever that call leaves highlighted.
  highlighted_ = index;
}

}  // namespace qv
