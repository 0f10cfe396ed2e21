/*
 * Gives the dialog tests a real window that they drive with keys and clicks. SetUp() puts a new
 * preferences store and desktop reporting in place; open() then builds the window, shows the
 * dialog from its page and waits until it is visible. The input helpers drain the event loop after
 * each step, so a test can look at the views straight after a call. The window reads controllers
 * that live outside it, so it must be deleted before they are, and TearDown() closes the dialog
 * and deletes the window before it resets the process-wide hooks.
 */
#pragma once

// The window the settings dialog opens on, as the root builds it: the theme
// following the theme-mode controller, the display-settings scopes over
// controllers of an in-memory settings repository, a message bar host and a
// navigator whose page holds the focus. The dialog's own state and views
// are reached through its content widget.

#include "analytics/desktop_reporting.h"
#include "analytics/reports_preference.h"
#include "fakes/in_memory_preferences_store.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_test_support.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/shared_preferences.h"
#include "settings/table_setting_controllers.h"
#include "settings/theme_mode_controller.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/qv_dialog.h"
#include "ui/settings_dialog/settings_clipboard.h"
#include "ui/settings_dialog/settings_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace qv::test {

inline const Key kDown{Qt::Key_Down};
inline const Key kUp{Qt::Key_Up};
inline const Key kLeft{Qt::Key_Left};
inline const Key kRight{Qt::Key_Right};
inline const Key kTab{Qt::Key_Tab};
// Qt reports Shift+Tab as Key_Backtab with the shift modifier set, not as Key_Tab.
inline const Key kShiftTab{Qt::Key_Backtab, Qt::ShiftModifier};
inline const Key kSpace{Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")};
inline const Key kEscape{Qt::Key_Escape};
// Holds for 0 to 9, since Qt's digit key codes are consecutive: digit(4) is Qt::Key_4 with the
// text "4".
inline Key digit(int d) { return {static_cast<Qt::Key>(Qt::Key_0 + d), Qt::NoModifier, QString::number(d)}; }

class SettingsDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSharedPreferencesForTesting();
    setSharedPreferencesStore(preferencesStore);
    reports = std::make_unique<ReportsPreference>(processPreferences());
    DesktopReportingSetup setup;
    // The setup takes a plain pointer, so reporting must be reset while `reports` still exists, as
    // TearDown() does.
    setup.reports = reports.get();
    setup.preferences = processPreferences();
    configureDesktopReporting(std::move(setup));
  }
  void TearDown() override {
    // dialog() goes through `navigator`, which lives in the window, so the dialog is closed while
    // the window still exists.
    if (dialog()) key(kEscape);
    drainEvents();
    window.reset();
    // The hooks a test put in place may refer to its locals.
    resetSettingsClipboardWriter();
    buildInfoEnvProvider() = [] { return buildEnv(); };
    resetBuildInfoForTesting();
    shortcutHintsOff().resetForTesting();
    resetDesktopReportingForTesting();
    resetSharedPreferencesForTesting();
  }

  // The controllers the window's scopes hold.
  struct DisplayControllers {
    // References only: controllers passed in by a caller must outlive the window.
    ThemeModeController& theme;
    ChartFontController& chartFont;
    ChordNotationController& notation;
    ChordPositionController& position;
    ChordShadingController& shading;
    SectionColourController& sectionColour;
  };
  // Aggregate initialisation fills the fields by position, so this order must match the struct's.
  DisplayControllers ownControllers() { return {theme, chartFont, notation, position, shading, sectionColour}; }

  // Builds the window at `size` and opens the dialog over it.
  void open(std::shared_ptr<const SettingsRepository> settings, SettingsTab tab = SettingsTab::appearance,
            QSize size = {1280, 720}) {
    open(std::move(settings), ownControllers(), tab, size);
  }
  void open(std::shared_ptr<const SettingsRepository> settings, DisplayControllers controllers,
            SettingsTab tab = SettingsTab::appearance, QSize size = {1280, 720}) {
    build(size, controllers);
    // Each opening gets a flag of its own, so a task left from an earlier one cannot mark the new
    // dialog as closed.
    closed = std::make_shared<bool>(false);
    watcher = watch(showSettingsDialog(page, std::move(settings), tab), closed);
    // dialog() is null until the current route holds the settings dialog, so that is tested before
    // its visibility.
    pumpUntil([this] { return dialog() && dialog()->isVisible(); }, std::chrono::seconds(5));
    drainEvents();
  }
  // Uses the repository that the fixture's own controllers were built with, so dialog and scopes
  // share one set of settings.
  void open(SettingsTab tab = SettingsTab::appearance, QSize size = {1280, 720}) { open(repository, tab, size); }

  void build(QSize size) { build(size, ownControllers()); }
  void build(QSize size, DisplayControllers c) {
    window = std::make_unique<QWidget>();
    window->setFont(testFont(14));
    auto* themeScope = new ThemeScope(window.get(), buildAppTheme(c.theme.value()));
    // The connection outlives `c`, a parameter of this call, so the lambda captures a pointer to
    // the controller itself. The window as context object ends the connection when it is deleted.
    ThemeModeController* themes = &c.theme;
    QObject::connect(themes, &SettingNotifier::changed, window.get(),
                     [themes, themeScope] { themeScope->setTheme(buildAppTheme(themes->value())); });
    new KeyboardHintsScope(window.get());
    new ChordShadingScope(window.get(), c.shading);
    new SectionColourScope(window.get(), c.sectionColour);
    new ThemeModeScope(window.get(), c.theme);
    new ChartFontScope(window.get(), c.chartFont);
    new ChordNotationScope(window.get(), c.notation);
    new ChordPositionScope(window.get(), c.position);
    page = new QWidget;
    // By default a plain QWidget takes no focus from Tab or a click.
    page->setFocusPolicy(Qt::StrongFocus);
    navigator = new Navigator(page);
    (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
    window->layout()->addWidget(navigator);
    new MessageBarHost(window.get());
    window->resize(size);
    window->show();
    // QApplication::focusWidget() is null unless a window of the program is active, and key()
    // fails on null, so the window is activated before the page takes the focus.
    QApplication::setActiveWindow(window.get());
    page->setFocus();
    drainEvents();
  }

  // Both parameters are taken by value, so they live in the coroutine's frame until the dialog's
  // task ends; references could dangle once the caller has returned.
  static QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<bool> closed) {
    co_await std::move(task);
    *closed = true;
  }

  // Looks at the top route only: null before the window is built, when that route is no dialog
  // route, or when its dialog is of another type.
  QvDialog* frame() const {
    auto* route = navigator ? qobject_cast<DialogRoute*>(navigator->currentRoute()) : nullptr;
    return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
  }
  SettingsDialog* dialog() const { return frame() ? frame()->findChild<SettingsDialog*>() : nullptr; }

  // Sends `k` where the focus is, then lets the views follow.
  void key(const Key& k) {
    // A key can move the focus, so the target is looked up anew for each press.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    press(focus, k);
    drainEvents();
  }
  void keys(std::initializer_list<Key> list) {
    for (const Key& k : list) key(k);
  }
  // Down until row `row` holds the dialog's focus (Down crosses the lines
  // of the theme grid first).
  void downTo(int row) {
    // The limit of 12 presses ends the loop when the row cannot be reached; the assertion below
    // then reports it.
    for (int i = 0; i < 12 && dialog()->focusedRow() != row; ++i) key(Key{Qt::Key_Down});
    ASSERT_EQ(dialog()->focusedRow(), row);
  }
  void click(QWidget* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    drainEvents();
  }
  QImage grab() {
    // A new QImage has undefined pixels, so it is filled before the window is drawn over it.
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    window->render(&image);
    return image;
  }
  void snapshot(const QString& name) { writeTestImage(grab(), u"ui/settings", name); }

  std::shared_ptr<InMemoryPreferencesStore> preferencesStore = std::make_shared<InMemoryPreferencesStore>();
  // Stands before the controllers because their initialisers use it, and members are initialised
  // in the order they are declared.
  std::shared_ptr<InMemorySettingsRepository> repository = std::make_shared<InMemorySettingsRepository>();
  ThemeModeController theme{AppThemeChoice::backstage, processPreferences()};
  ChartFontController chartFont{repository, ChartFontChoice::system};
  ChordNotationController notation{repository, ChordNotation::standard};
  ChordPositionController position{repository, ChordPosition::above};
  ChordShadingController shading{repository, ChordShading::off};
  SectionColourController sectionColour{repository, false};
  std::unique_ptr<ReportsPreference> reports;
  // Declared after the controllers, so even without TearDown() it would be destroyed before them.
  std::unique_ptr<QWidget> window;
  QWidget* page = nullptr;
  // Owned by the window through its layout, so this pointer dangles once the window is reset.
  Navigator* navigator = nullptr;
  // Null until the first open(); shared with the watch() coroutine, which sets it to true.
  std::shared_ptr<bool> closed;
  QCoro::Task<> watcher;
};

}  // namespace qv::test
