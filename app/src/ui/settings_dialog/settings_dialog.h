#pragma once

// The settings dialog: the application's look, chord display, metronome
// and privacy choice, and the version of the build, in four tabs of
// setting rows. Every row works by mouse and wholly from the keyboard: the
// dialog keeps its own focused row and highlighted option, apart from Qt's
// focus widget, which stays on the dialog (or inside a row after a click).
//
// Focus states: the tab bar (focused row -1) or one row of the shown tab.
// Down/Tab from the tab bar enter row 0; Up/Shift+Tab from row 0 return;
// a tab change always returns to the tab bar. Nothing wraps.
//
// Thread: the UI thread.

#include "config/build_info.h"
#include "core/build_env.h"
#include "repositories/settings_repository.h"
#include "settings/metronome_click_options.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/settings_dialog/setting_row.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qv {

class DialogTabBar;
class DialogTabbedHeader;
class InstrumentSettingsController;
class MetronomeClickPreview;
class MetronomeSettingsController;

// The tabs, in their order; a value's index is its tab's position.
enum class SettingsTab { appearance, chords, metronome, about };

inline constexpr int kSettingsTabCount = 4;

// The tab's label: "Appearance", "Chords", "Metronome", "About".
QString settingsTabLabel(SettingsTab tab);
// The tab's enum name: "appearance", "chords", "metronome", "about".
QString settingsTabName(SettingsTab tab);

// The environment the About tab names; the build's own (buildEnv()) by
// default. Read each time it is needed; tests put theirs in place and
// restore it.
using BuildInfoEnvProvider = std::function<Env()>;
BuildInfoEnvProvider& buildInfoEnvProvider();

// Opens the dialog as a modal route over the navigator nearest `context`,
// on `initialTab`; ends once it has closed. Without `settings` only the
// rows that need none are shown, and M toggles nothing. Throws StateError
// when no navigator stands above `context`.
QCoro::Task<> showSettingsDialog(QWidget* context, std::shared_ptr<const SettingsRepository> settings,
                                 SettingsTab initialTab = SettingsTab::appearance);

// The dialog's content inside its frame: header, tab bar, the four pages
// and every key of the dialog but Esc and Enter (which the frame handles).
// The view key of a row is its objectName, settingsRowKeyName(key).
class SettingsDialog : public ShortcutLayer {
  Q_OBJECT
 public:
  // `metronomeToggle` may be empty (M is then not bound). `onClose` asks
  // the route to close.
  SettingsDialog(std::shared_ptr<const SettingsRepository> settings, std::function<void()> metronomeToggle,
                 SettingsTab initialTab, std::function<void()> onClose, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // The shown tab's index, and the focused row (-1: the tab bar).
  int shownTab() const { return tab_; }
  int focusedRow() const { return focusedRow_; }
  // The highlighted option of the focused row as the keys see it.
  std::optional<int> highlightedOption() const { return highlighted_; }
  // The option counts per line the focused theme row reported, if any.
  const std::optional<std::vector<int>>& lineLayout() const { return lineLayout_; }
  int revealGeneration() const { return revealGeneration_; }

  // The rows of tab `tab` built now from the current settings.
  std::vector<settings_dialog_detail::SettingRow> rowsFor(int tab);
  // The key of row `row` of tab `tab`: tab x 64 + row.
  static int rowKey(int tab, int row) { return tab * 64 + row; }
  // The view of a row key (created on first use, kept for the dialog's
  // life), or of the tab bar for -1; null when it is not built.
  QWidget* rowView(int key) const;

  DialogTabBar* tabBar() const { return tabBar_; }
  DialogTabbedHeader* header() const { return header_; }
  QWidget* page(int tab) const { return pages_.at(static_cast<std::size_t>(tab)); }
  QScrollArea* scrollArea() const { return scroll_; }
  MetronomeClickPreview* clickPreview() const { return preview_; }

  // Redraws now what a state change scheduled (tests, and before a reveal).
  void flushRefresh();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct RowView {
    settings_dialog_detail::SettingKind kind;
    QString label;
    QWidget* view;
  };

  void bindKeys();
  void startListening();
  QCoro::Task<> loadBuildInfo();
  void metronomeChanged();

  // State changes: the view follows at the next turn of the event loop.
  void scheduleRefresh();
  void refresh();
  void refreshFrame();
  void fillFrameViewport();
  void refreshTabBar();
  void refreshPage(int tab);
  QWidget* buildRow(const settings_dialog_detail::SettingRow& row, int tab, int index);
  void updateRow(QWidget* view, const settings_dialog_detail::SettingRow& row, int tab, int index);
  bool isRowFocused(int tab, int index) const { return tab == tab_ && index == focusedRow_; }
  int highlightOrSelected(const settings_dialog_detail::SettingRow& row) const;

  std::vector<settings_dialog_detail::SettingRow> rows() { return rowsFor(tab_); }
  std::optional<settings_dialog_detail::SettingRow> rowAt(int index);
  void setFocusedRow(int index);
  void selectTab(int index);
  void selectRowOption(int index, int option, const settings_dialog_detail::SettingRow& row);

  // The keys.
  void moveFocus(int delta);
  bool moveWithinGrid(int delta);
  void moveHighlight(int delta);
  void commitHighlighted();
  void selectOption(int index);

  // The rows of the tabs past Appearance, and their writes.
  std::vector<settings_dialog_detail::SettingRow> chordsRows();
  std::vector<settings_dialog_detail::SettingRow> metronomeRows();
  std::vector<settings_dialog_detail::SettingRow> aboutRows();
  void setCountInMeasures(int bars);
  void setClickMode(MetronomeClickMode mode);
  void setClickSound(MetronomeClickSound sound);
  void setToggle(const QString& key, bool value, const std::function<void(bool)>& apply);
  void setBeatFlash(int option);
  void toggleInstrumentAt(int index);
  void focusInstrumentRow(int index);
  void setReports(bool enabled);
  static bool hasReportsSwitch();
  QCoro::Task<> copyBuildInfo();
  void runCopyBuildInfo();

  std::shared_ptr<const SettingsRepository> settings_;
  std::function<void()> metronomeToggle_;
  std::function<void()> onClose_;

  // The state.
  std::optional<BuildInfo> buildInfo_;
  int countInBars_ = 2;
  MetronomeClickMode clickMode_ = MetronomeClickMode::countIn;
  MetronomeClickSound clickSound_ = MetronomeClickSound::click;
  bool flash_ = true;
  bool beatBar_ = false;
  int tab_ = 0;
  int focusedRow_ = -1;
  std::optional<int> highlighted_;
  std::optional<std::vector<int>> lineLayout_;
  int revealGeneration_ = 0;
  mutable std::map<int, QString> rowKeys_;
  InstrumentSettingsController* instruments_ = nullptr;
  MetronomeSettingsController* metronome_ = nullptr;
  MetronomeClickPreview* preview_ = nullptr;

  // The views.
  DialogTabbedHeader* header_ = nullptr;
  QWidget* headerDivider_ = nullptr;
  QWidget* tabHost_ = nullptr;
  DialogTabBar* tabBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  // Full-screen: the view of the frame's scroll area that holds the dialog.
  QPointer<QWidget> frameViewport_;
  QWidget* stackHost_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  std::array<QWidget*, kSettingsTabCount> pages_{};
  std::array<std::vector<RowView>, kSettingsTabCount> rowViews_;
  bool refreshPending_ = false;
  // Shown once, so standing below the window's scopes.
  bool placed_ = false;
  bool shownFullScreen_ = false;
};

// The objectName of the view of row key `key`.
QString settingsRowKeyName(int key);

}  // namespace qv
