#include "main/shell/stand_in_tab_pages.h"

#include "core/background_task.h"
#include "core/listen_while_alive.h"
#include "db/exit_guard.h"
#include "keyboard/key_texts.h"
#include "keyboard/shortcut_registry.h"
#include "menu/commands.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "menu/screen_shortcuts.h"
#include "menu/settings_commands.h"
#include "records/song.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "screens/print/print_charts.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/foundation/plain_text.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/tab_switcher.h"
#include "ui/theme/app_theme.h"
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

// One title row of the song list, tinted while highlighted.
QWidget* titleRow(QWidget* existing, const QString& title, bool highlighted) {
  auto* label = qobject_cast<QLabel*>(existing);
  if (!label) {
    label = plainLabel(QString());
    label->setObjectName(QStringLiteral("song-title-row"));
    label->setContentsMargins(kTitleRowPadding, 10, kTitleRowPadding, 10);
  }
  label->setText(title);
  label->setAutoFillBackground(highlighted);
  if (highlighted) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, themeForPainting(label).scheme.secondaryContainer);
    label->setPalette(palette);
  }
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
    card_ = new EmptyBandWelcomeCard(cardNode, std::move(actions), this);
    list_ = new KeyboardListNavigatorState(this);
    list_->setObjectName(QStringLiteral("song-list"));
    list_->view()->setObjectName(QStringLiteral("song-titles"));
    list_->view()->setFrameShape(QFrame::NoFrame);
    list_->view()->viewport()->setAutoFillBackground(false);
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

  // The highlighted song's id and title, none on an empty list.
  std::optional<std::pair<QString, QString>> highlightedSong() const {
    const int index = list_->highlightedIndex();
    if (index < 0 || index >= ids_->size()) return std::nullopt;
    return std::pair{ids_->at(index), titles_->at(index)};
  }

 private:
  void show(const QList<SongSummary>& songs) {
    titles_->clear();
    ids_->clear();
    for (const SongSummary& song : songs) {
      titles_->push_back(song.title);
      ids_->push_back(song.id);
    }
    KeyboardListNavigator navigator;
    navigator.itemCount = static_cast<int>(songs.size());
    navigator.itemBuilder = [titles = titles_](QWidget* existing, int index, bool highlighted) {
      return titleRow(existing, titles->at(index), highlighted);
    };
    navigator.itemIdentity = [ids = ids_](int index) { return std::optional<ListItemId>(ListItemId(ids->at(index))); };
    list_->setNavigator(std::move(navigator));
    setCurrentWidget(songs.isEmpty() ? static_cast<QWidget*>(card_) : list_);
    FirstRunRevealGate::markLibraryRendered(this, static_cast<int>(songs.size()));
  }

  std::shared_ptr<QStringList> titles_ = std::make_shared<QStringList>();
  std::shared_ptr<QStringList> ids_ = std::make_shared<QStringList>();
  EmptyBandWelcomeCard* card_;
  KeyboardListNavigatorState* list_;
};

// The library's print command on the highlighted song: "Print chart...",
// Ctrl+P, its chart printed under the song's title.
Command printChartCommand(QPointer<SongsBody> songs, std::shared_ptr<const Repositories> repositories) {
  Command command;
  command.id = QStringLiteral("song.printCharts");
  command.label = QStringLiteral("Print chart...");
  command.action = [songs, repositories](QWidget* context) {
    const std::optional<std::pair<QString, QString>> song = songs ? songs->highlightedSong() : std::nullopt;
    if (!song || !context) return;
    runDetached(context, QStringLiteral("print chart"),
                printCharts(context, plainChartEntries({song->first}), repositories, song->second));
  };
  command.activators = {primaryActivator(Qt::Key_P)};
  command.keysLabel = primaryCombo(QStringLiteral("P"));
  command.showInMenu = true;
  command.enabledWhen = [songs] { return songs && songs->highlightedSong().has_value(); };
  command.section = MenuSection::share;
  return command;
}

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
  std::optional<Command> printChart;
  if (tab == 0) {
    auto* songs = new SongsBody(inputs, content);
    column->addWidget(songs, 1);
    printChart = printChartCommand(songs, inputs.repositories);
  } else {
    column->addStretch(1);
  }
  const std::shared_ptr<const SettingsRepository> settings(inputs.repositories, &inputs.repositories->settings());
  ScreenShortcutsSpec spec;
  spec.screenName = name;
  spec.menuItems = [context = QPointer<QWidget>(content), settings, printChart] {
    std::vector<GlobalMenuItem> items;
    if (!context) return items;
    if (printChart && printChart->isEnabled()) items.push_back(printChart->toGlobalMenuItem(context));
    items.push_back(standardSettingsMenuItem(context, settings, {}));
    return items;
  };
  auto* page = new StandInPage(std::move(spec), content, this);
  std::vector<ShortcutEntry> rows{standardSettingsShortcutEntry(content, settings, {})};
  if (printChart) rows.push_back(printChart->toShortcutEntry(content));
  AppShortcutRegistry::registerScreen(name, std::move(rows), page);
  page->rebuild();
  fill->addWidget(page);
}

void StandInTabPage::setSelectedTab(int tab) {
  for (size_t segment = 0; segment < segments_.size(); ++segment) {
    segments_[segment]->setState(static_cast<int>(segment) == tab, true);
  }
}

}  // namespace qv
