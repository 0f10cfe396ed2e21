/*
 * Builds a plain tab page from a top bar, a two-segment tab strip and empty space, all in one
 * content widget wrapped by a shortcut scope. The constructor does the assembly and enters the
 * page's shortcut row in the registry; the scope's destructor takes it out again. The strip hands
 * its segments back through an array, which setSelectedTab later uses to move the tint without
 * rebuilding. A tap on a segment goes out through the selectTab callback of the inputs.
 */
#include "main/shell/stand_in_tab_pages.h"

#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_button.h"
#include "menu/global_menu_controller.h"
#include "menu/screen_shortcuts.h"
#include "menu/settings_commands.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/tab_switcher.h"
#include "ui/update_available_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kSwitcherHeight = 44;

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
    // The callback copies selectTab, since the segment outlives the reference passed in; with an
    // empty function a tap selects nothing.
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
  column->addStretch(1);
  // Points at the settings but shares ownership of the whole repositories object, so the settings
  // stay valid as long as a menu or shortcut callback holds this pointer.
  const std::shared_ptr<const SettingsRepository> settings(inputs.repositories, &inputs.repositories->settings());
  ScreenShortcutsSpec spec;
  spec.screenName = name;
  // The content may be gone when the menu asks for its items, so the guarded pointer is tested and
  // the list then stays empty.
  spec.menuItems = [context = QPointer<QWidget>(content), settings] {
    std::vector<GlobalMenuItem> items;
    if (context) items.push_back(standardSettingsMenuItem(context, settings, {}));
    return items;
  };
  auto* page = new StandInPage(std::move(spec), content, this);
  // The destructor of StandInPage unregisters by screen name and page pointer, so the name here
  // must be the one put in the spec.
  AppShortcutRegistry::registerScreen(name, {standardSettingsShortcutEntry(content, settings, {})}, page);
  page->rebuild();
  fill->addWidget(page);
}

void StandInTabPage::setSelectedTab(int tab) {
  // Both segments are set, so the old tint clears as the new one appears: tab 1 gives false, then
  // true. A tab other than 0 or 1 leaves both untinted.
  for (size_t segment = 0; segment < segments_.size(); ++segment) {
    segments_[segment]->setState(static_cast<int>(segment) == tab, true);
  }
}

}  // namespace qv
