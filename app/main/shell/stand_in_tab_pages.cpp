#include "main/shell/stand_in_tab_pages.h"

#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "menu/screen_shortcuts.h"
#include "menu/settings_commands.h"
#include "records/song.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/plain_text.h"
#include "ui/library_screen.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/tab_switcher.h"
#include "ui/update_available_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace qv {
namespace {

constexpr int kSwitcherHeight = 44;
constexpr int kTitleRowPadding = 16;

// The two segments, the selected tab's tinted; a tap selects its tab.
QWidget* tabSwitcherStrip(int selectedTab, const std::function<void(int)>& selectTab,
                          std::array<tab_switcher_detail::Segment*, 2>& segments, QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("tab-switcher"));
  strip->setFixedHeight(kSwitcherHeight);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(4);
  const std::array<ViewIcon, 2> icons{ViewIcon::libraryMusicOutlined, ViewIcon::queueMusicOutlined};
  for (int tab = 0; tab < 2; ++tab) {
    auto* segment = new tab_switcher_detail::Segment(
        standInTabName(tab), icons[static_cast<size_t>(tab)], tab == selectedTab,
        [select = selectTab, tab] {
          if (select) select(tab);
        },
        true, std::nullopt, strip);
    segment->setObjectName(QStringLiteral("tab-segment-") + standInTabName(tab));
    row->addWidget(segment);
    segments[static_cast<size_t>(tab)] = segment;
  }
  row->addStretch(1);
  return strip;
}

// One title row of the song list.
QWidget* titleRow(QWidget* existing, const QString& title) {
  auto* label = qobject_cast<QLabel*>(existing);
  if (!label) {
    label = plainLabel(QString());
    label->setObjectName(QStringLiteral("song-title-row"));
    label->setContentsMargins(kTitleRowPadding, 10, kTitleRowPadding, 10);
  }
  label->setText(title);
  return label;
}

// The Songs body: blank until the first read, so that a band with songs
// never flashes the welcome card; then the welcome card while the band has
// no songs, else the titles; every load is reported to the reveal gate.
class SongsBody final : public QStackedWidget {
 public:
  SongsBody(const TabScreenInputs& inputs, QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("songs-body"));
    auto* cardNode = new FocusNode(this);
    EmptyBandWelcomeCardActions actions;
    actions.onOpenBandHub = [this] { BandMenuState::instance().open(this); };
    // Until the song list replaces this page, its welcome card opens the
    // editor for a new song with the chart-file dialog.
    if (inputs.songEditScreen) {
      SongEditScreenInputs editing;
      editing.repositories = inputs.repositories;
      editing.bandId = inputs.bandId;
      editing.openFilePicker = true;
      actions.onAddSong = [this, build = inputs.songEditScreen, editing] {
        runDetached(this, QStringLiteral("New song"), pushLibraryScreen(this, [build, editing] { return build(editing); }));
      };
    }
    card_ = new EmptyBandWelcomeCard(cardNode, std::move(actions), this);
    list_ = new VirtualListView(
        [titles = titles_](QWidget* existing, int index) { return titleRow(existing, titles->at(index)); },
        [ids = ids_](int index) { return ListItemId(ids->at(index)); }, this);
    list_->setObjectName(QStringLiteral("song-titles"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    addWidget(new QWidget(this));
    addWidget(card_);
    addWidget(list_);
    listenWhileAlive<QList<SongSummary>>(
        this,
        abandonWatchOnExit(QStringLiteral("song list watch"),
                           inputs.repositories->songs().watchAllSummaries(inputs.bandId)),
        [this](const QList<SongSummary>& songs) { show(songs); }, reportWatchStreamError);
  }

  EmptyBandWelcomeCard* card() const { return card_; }

 private:
  void show(const QList<SongSummary>& songs) {
    titles_->clear();
    ids_->clear();
    for (const SongSummary& song : songs) {
      titles_->push_back(song.title);
      ids_->push_back(song.id);
    }
    VirtualListLayout layout;
    layout.count = static_cast<int>(songs.size());
    list_->setLayout(layout);
    setCurrentWidget(songs.isEmpty() ? static_cast<QWidget*>(card_) : list_);
    FirstRunRevealGate::markLibraryRendered(this, static_cast<int>(songs.size()));
  }

  std::shared_ptr<QStringList> titles_ = std::make_shared<QStringList>();
  std::shared_ptr<QStringList> ids_ = std::make_shared<QStringList>();
  EmptyBandWelcomeCard* card_;
  VirtualListView* list_;
};

// The page's shortcut scope; it takes its rows out of the registry again
// when it goes.
class StandInPage final : public ScreenShortcuts {
 public:
  StandInPage(ScreenShortcutsSpec spec, QWidget* content, QWidget* parent)
      : ScreenShortcuts(std::move(spec), content, parent) {}
  ~StandInPage() override { AppShortcutRegistry::unregisterScreen(screenName(), this); }
};

}  // namespace

QString standInTabName(int tab) { return tab == 0 ? QStringLiteral("Songs") : QStringLiteral("Setlists"); }

StandInTabPage::StandInTabPage(int tab, TabScreenInputs inputs, QString downloadPage, QWidget* parent)
    : TabScreen(parent), chip_(inputs.bandChip) {
  const QString name = standInTabName(tab);
  setObjectName(name.toLower() + QStringLiteral("-page"));
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(this);
  content->setObjectName(name.toLower() + QStringLiteral("-stand-in"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new TopBarTitle(name, content);
  auto* updates = new UpdateIndicatorIcon(std::move(downloadPage), content);
  auto* menu = new GlobalMenuButton(GlobalMenuController::instance(), FirstRunCoachTour::instance(), content);
  column->addWidget(new AppTopBar({.title = title, .actions = {updates, menu}}, content));
  column->addWidget(tabSwitcherStrip(inputs.selectedTab, inputs.selectTab, segments_, content));
  if (tab == 0) {
    column->addWidget(new SongsBody(inputs, content), 1);
  } else {
    column->addStretch(1);
  }
  const std::shared_ptr<const SettingsRepository> settings(inputs.repositories, &inputs.repositories->settings());
  ScreenShortcutsSpec spec;
  spec.screenName = name;
  spec.menuItems = [context = QPointer<QWidget>(content), settings] {
    std::vector<GlobalMenuItem> items;
    if (context) items.push_back(standardSettingsMenuItem(context, settings, {}));
    return items;
  };
  auto* page = new StandInPage(std::move(spec), content, this);
  AppShortcutRegistry::registerScreen(name, {standardSettingsShortcutEntry(content, settings, {})}, page);
  page->rebuild();
  fill->addWidget(page);
}

void StandInTabPage::setSelectedTab(int tab) {
  for (size_t segment = 0; segment < segments_.size(); ++segment) {
    segments_[segment]->setState(static_cast<int>(segment) == tab, true);
  }
}

}  // namespace qv
