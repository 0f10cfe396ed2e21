/*
 * Parses chords from plain text and shows a chord help panel in a real window. PanelWindow puts
 * the theme and the notation on the window first, then builds the panel below them in a layout
 * without margins. It shows the window and drains the event queue before the constructor returns,
 * so a test can measure or grab the panel at once.
 */
#pragma once

#include "settings/app_theme_choice.h"
#include "settings/table_setting_controllers.h"
#include "support/run_task.h"
#include "ui/chord_help/chord_help_panel.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace qv::test {

inline std::vector<Chord> chordsOf(std::initializer_list<const char*> texts) {
  std::vector<Chord> out;
  for (const char* text : texts) out.push_back(Chord::parse(QString::fromUtf8(text)));
  return out;
}

// A window under a theme and a chord notation holding one panel.
struct PanelWindow {
  // Declared before the window because the notation scope on the window is given this controller,
  // which therefore has to outlive it.
  ChordNotationController notation;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  ChordHelpPanel* panel = nullptr;

  explicit PanelWindow(ChordHelpPanelConfig config, QSize size = {230, 520},
                       AppThemeChoice choice = AppThemeChoice::backstage,
                       ChordNotation chordNotation = ChordNotation::standard)
      : notation(nullptr, chordNotation) {
    new ThemeScope(window.get(), buildAppTheme(choice));
    new ChordNotationScope(window.get(), notation);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    panel = new ChordHelpPanel(std::move(config), window.get());
    layout->addWidget(panel);
    window->resize(size);
    window->show();
    drainEvents();
  }
  // Destroys the window and its child widgets first, while the notation controller still exists.
  ~PanelWindow() { window.reset(); }

  const AppTheme& theme() const { return themeOf(window.get()); }
  QImage image() const { return window->grab().toImage(); }
};

}  // namespace qv::test
