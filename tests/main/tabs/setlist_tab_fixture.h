#pragma once

// The tab shell with the real Setlists tab over the fixture's repositories:
// recording chart-view and stage-view openers, a message bar host, and
// helpers to add setlists, open the first one, find the dialog on top and
// type into it.

#include "main/shell/app_tab_shell.h"
#include "records/setlist.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_list_screen.h"
#include "settings/shared_preferences.h"
#include "tab_shell_fixture.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {
class MessageBarHost;
class QvDialog;
}  // namespace qv

namespace qv::test {

// The texts of the labels shown under `in`.
QStringList labelTexts(QWidget* in);

class SetlistsTab : public TabShellTest {
 protected:
  void SetUp() override;
  static QString song(int n);

  SetlistListScreen* showSetlists(AppThemeChoice theme = AppThemeChoice::backstage);
  SetlistListScreen* list() const;
  SetlistDetailScreen* detail() const;
  Setlist addSetlist(const QString& name, const QStringList& ids);
  void snapshot(const QString& name);
  // Replaces the text of the dialog's first visible field.
  void typeInto(QvDialog* dialog, const QString& text);
  // Opens the first listed setlist and waits for its detail screen.
  SetlistDetailScreen* openFirst();
  // Opens the Setlists tab's "Add to setlist" picker; `*chosen` gets its
  // answer and `*done` turns true once it closed.
  void startSetlistPicker(bool canCreate, std::optional<Setlist>* chosen, bool* done);
  // The enabled menu commands' labels.
  QStringList menuLabels(SetlistDetailScreen* screen);

  MessageBarHost* bars = nullptr;
  // Where the detail screen keeps its art size; empty: not kept.
  PreferencesSource preferences;
  QList<ChartViewInputs> charts;
  // While set, an opened chart view stands as a page of the navigator
  // ("chart-view-stand-in") until it is popped.
  bool holdChartViews = false;
  QList<PerformanceScreenInputs> stages;
};

}  // namespace qv::test
