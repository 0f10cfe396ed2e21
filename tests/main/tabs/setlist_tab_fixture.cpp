/*
 * Stands the Setlists tab up in a tab shell and drives it for tests, with openers that record
 * their inputs in place of the real chart and stage views. A test calls showSetlists first,
 * because openFirst and the pickers dereference list(), which is null until a shell exists.
 * addSetlist writes through the shared repositories, and openFirst then waits for the tab to list
 * the result before opening it.
 */
#include "setlist_tab_fixture.h"

#include "core/background_task.h"
#include "menu/commands.h"
#include "records/local_identity.h"
#include "repositories/setlist_repository.h"
#include "screens/setlists/setlist_pickers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/library_screen.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>

namespace qv::test {

using namespace Qt::StringLiterals;

namespace {

// Finishes without suspending, so an opener that merely records still hands its caller a task to
// await.
QCoro::Task<> chartViewClosedAtOnce() { co_return; }

}  // namespace

QStringList labelTexts(QWidget* in) {
  QStringList texts;
  if (!in) return texts;
  for (QLabel* label : in->findChildren<QLabel*>())
    if (label->isVisibleTo(in) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

void SetlistsTab::SetUp() {
  TabShellTest::SetUp();
  LocalIdentity::resetForTesting();
  seedSongs(kLocalBand, 5);
  // The first song alone gets a length here: 200 seconds, which the tests read back as 3:20.
  exec(u"UPDATE songs SET song_key = 'G', tempo = 96, duration_seconds = 200 WHERE id = ?"_s, {song(1)}, {u"songs"_s});
}

QString SetlistsTab::song(int n) { return u"seed-band-local-"_s + QString::number(n); }

SetlistListScreen* SetlistsTab::showSetlists(AppThemeChoice theme) {
  TabShellInputs inputs = inputsFor(kLocalBand);
  inputs.services.setlistListScreen = [this](TabScreenInputs screen) -> TabScreen* {
    screen.openChartView = [this](QWidget* on, ChartViewInputs chart) -> QCoro::Task<> {
      charts << chart;
      if (!holdChartViews) return chartViewClosedAtOnce();
      return pushLibraryScreen(on, [] {
        auto* page = new QWidget;
        page->setObjectName(u"chart-view-stand-in"_s);
        return page;
      });
    };
    // Runs while the shell builds the tab, so a test must set `preferences` before it calls
    // showSetlists.
    SetlistListNeighbours neighbours;
    neighbours.preferences = preferences;
    neighbours.openStageView = [this](QWidget*, PerformanceScreenInputs stage) -> QCoro::Task<> {
      stages << stage;
      co_return;
    };
    return new SetlistListScreen(std::move(screen), neighbours);
  };
  showShell(std::move(inputs), theme);
  bars = new MessageBarHost(host.get());
  host->resize(900, 640);
  shell->select(1);
  drainEvents();
  return list();
}

SetlistListScreen* SetlistsTab::list() const {
  return shell ? qobject_cast<SetlistListScreen*>(shell->tabScreen(1)) : nullptr;
}

SetlistDetailScreen* SetlistsTab::detail() const {
  return navigator ? qobject_cast<SetlistDetailScreen*>(navigator->currentRoute()) : nullptr;
}

Setlist SetlistsTab::addSetlist(const QString& name, const QStringList& ids) {
  QList<SetlistEntry> entries;
  for (qsizetype i = 0; i < ids.size(); ++i) entries.push_back(SetlistEntry{.songId = ids.at(i), .order = i});
  return runTask(repositories->setlists().create(
      NewSetlist{.bandId = kLocalBand, .entries = entries, .name = name, .updatedBy = u"u"_s}));
}

void SetlistsTab::snapshot(const QString& name) { writeTestImage(host->grab().toImage(), u"screens/setlists"_s, name); }

void SetlistsTab::typeInto(QvDialog* dialog, const QString& text) {
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
    if (!field->isVisible()) continue;
    field->setFocus();
    // Selecting everything makes insert replace the old text instead of adding to it.
    field->selectAll();
    field->insert(text);
    drainEvents();
    return;
  }
  ADD_FAILURE() << "no field";
}

SetlistDetailScreen* SetlistsTab::openFirst() {
  pumpUntil([&] { return !list()->visibleSetlists().empty(); });
  // Takes whatever the current sort puts first, so a test with several setlists must name the one
  // it wants to sort ahead of the others.
  runDetached(u"open"_s, list()->openDetail(list()->visibleSetlists().front()));
  pumpUntil([&] { return detail() != nullptr && detail()->isVisible(); });
  drainEvents();
  return detail();
}

void SetlistsTab::startSetlistPicker(bool canCreate, std::optional<Setlist>* chosen, bool* done) {
  // The lambda captures nothing: a coroutine copies its parameters into its frame, while captures
  // would die with this temporary lambda. `*out` is written before `*finished`, so a caller that
  // sees done can read the answer. Both pointers must outlive the picker.
  runDetached(u"picker"_s,
              [](QWidget* on, bool create, std::shared_ptr<const Repositories> shared, std::optional<Setlist>* out,
                 bool* finished) -> QCoro::Task<> {
                *out = co_await showAddToSetlistDialog(on, kLocalBand, create, shared);
                *finished = true;
              }(list(), canCreate, repositories, chosen, done));
}

QStringList SetlistsTab::menuLabels(SetlistDetailScreen* screen) {
  QStringList labels;
  for (const Command& command : screen->commands())
    if (command.showInMenu && command.isEnabled()) labels << command.label;
  return labels;
}

}  // namespace qv::test
