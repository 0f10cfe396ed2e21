#pragma once

// The frame of the library's list screens (the Songs tab, the Setlists
// tab, Trash): the host gives its texts, actions and a builder of its list
// body; the browser owns the search text and field, the list's navigator
// key and multi-selection, the header above the body, the screen's rows of
// the global menu, the Escape cascade and five process-wide key handlers
// (list keys from the search field and the tag-filter keys, Space to play,
// typing on the list to filter it, the art-size keys and the lyrics-search
// key). Every handler acts only while the screen receives keys: its route
// is current, its tab active, the coach tour not running and neither the
// global menu nor the tag menu open. docs/library.md tells a host what to
// give.
//
// Thread: the UI thread.

#include "menu/global_menu_controller.h"
#include "screens/browser/library_browser.h"
#include "ui/band_chip_data.h"
#include "ui/foundation/route_observer.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace qv {

class AdaptiveSearchField;
class EarlyKeyHandlerRegistration;
class FocusNode;
class IconButton;
class LibraryHeader;
class ListMultiSelection;
class ScreenShortcuts;
class SearchTextController;
class TagFilterController;
class TagFilterSuffix;

// Two of the browser's row builders, for a host that composes its menu.
struct LibraryMenuRows {
  std::function<std::vector<GlobalMenuItem>(std::optional<MenuSection>)> selectionItems;
  std::function<std::vector<GlobalMenuItem>(std::optional<MenuSection>)> artSizeItems;
};

struct LibraryBrowserInputs {
  QString title;
  QString searchHint;
  // Builds the list body below the header; called at the start and at
  // every rebuild, given the widget it returned last (null at first). It
  // returns that widget updated, or a new one that replaces it.
  std::function<QWidget*(LibraryBrowser& browser, QWidget* existing)> bodyBuilder;
  std::function<std::vector<GlobalMenuItem>()> menuItems{};
  std::function<std::vector<GlobalMenuItem>(const LibraryMenuRows&)> composeMenu{};
  TagFilterController* tagFilter = nullptr;
  std::function<void(bool)> onLyricsSearchChanged{};
  QString newItemLabel{};
  QString newItemKeys{};
  std::function<void()> onNewItem{};
  QString sortLabel{};
  QString nextSortTooltip{};
  QString sortKeys{};
  std::function<void()> onCycleSort{};
  std::optional<int> tabIndex{};
  std::function<void(int)> onSelectTab{};
  std::optional<BandChipData> bandChip{};
  std::function<void()> onPlayHighlighted{};
  std::function<void()> onPlayHighlightedSecondary{};
  std::optional<QString> headerTitle{};
  std::function<void()> onTagSelection{};
  bool canDeleteSelection = true;
};

class LibraryBrowserScaffold : public QWidget, public LibraryBrowser, private RouteAwareSubscriber {
  Q_OBJECT
 public:
  // Throws ArgumentError without a body builder, or without menuItems and
  // composeMenu.
  explicit LibraryBrowserScaffold(LibraryBrowserInputs inputs, QWidget* parent = nullptr);
  ~LibraryBrowserScaffold() override;

  QString query() const override { return query_; }
  bool lyricsSearchOn() const override { return lyricsSearchOn_; }
  FocusNode* listFocusNode() const override { return listFocus_; }
  FocusNode* emptyStateFocusNode() const override { return emptyFocus_; }
  ListNavigatorKey* navigatorKey() const override { return navigatorKey_.get(); }
  ListMultiSelection* selection() const override { return selection_; }
  QWidget* browserView() const override { return const_cast<LibraryBrowserScaffold*>(this); }
  bool focusListOrEmptyState() override;
  void restoreDefaultFocus() override;

  SearchTextController* searchController() const { return searchController_; }
  FocusNode* searchFocusNode() const { return searchFocus_; }
  AdaptiveSearchField* searchField() const { return searchField_; }
  LibraryHeader* header() const { return header_; }
  ScreenShortcuts* screen() const { return screen_; }
  QWidget* body() const { return body_; }
  // Null without lyrics search.
  IconButton* lyricsButton() const { return lyricsButton_; }

  // Whether the screen takes keys now.
  bool isReceivingKeys() const;
  // The screen's rows of the global menu.
  std::vector<GlobalMenuItem> menuItems();
  // Builds the body and the header again.
  void rebuild();
  // The sort button's label and tooltip after the host changed its sort;
  // rebuilds.
  void setSort(QString label, QString nextTooltip);
  // The tab the header's switcher marks as chosen; rebuilds when it changed.
  void setTabIndex(std::optional<int> tab);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // RouteAwareSubscriber: a page pushed above dismisses the tooltips; its
  // pop gives the focus back while the tab is active.
  void didPushNext() override;
  void didPopNext() override;
  void followRoute();
  bool interceptListNavigationKeys(QKeyEvent& event);
  bool onListNavigationKey(const QKeyEvent& event);
  bool interceptSpaceBar(QKeyEvent& event);
  bool interceptTypeToFilter(QKeyEvent& event);
  bool interceptArtSizeKeys(QKeyEvent& event);
  bool interceptLyricsSearch(QKeyEvent& event);
  bool typeToFilterInProgress() const;
  bool searchFocused() const;
  bool focusInsideScreen() const;
  void handleEscape();
  void toggleLyricsSearch();
  void selectTab(int index);
  bool effectiveHideTabSwitcher() const;
  void onSearchText(const QString& text);
  void appendToSearch(const QString& text);
  qreal windowWidth() const;
  std::vector<GlobalMenuItem> selectionMenuItems(std::optional<MenuSection> section);
  std::vector<GlobalMenuItem> artSizeMenuItems(std::optional<MenuSection> section);
  void rebuildHeader();
  void refreshLyricsButton();
  void openTagMenuAfterFrame();

  LibraryBrowserInputs inputs_;
  SearchTextController* searchController_;
  FocusNode* searchFocus_;
  FocusNode* listFocus_;
  FocusNode* emptyFocus_;
  std::unique_ptr<ListNavigatorKey> navigatorKey_;
  ListMultiSelection* selection_;
  QString query_;
  bool lyricsSearchOn_ = false;
  bool tabSwitcherHidden_ = false;
  QPointer<TagFilterController> tagFilter_;
  ScreenShortcuts* screen_ = nullptr;
  // The bar scaffold's body: holds the Ctrl+wheel area around the body.
  QWidget* bodyHolder_ = nullptr;
  LibraryHeader* header_ = nullptr;
  AdaptiveSearchField* searchField_ = nullptr;
  TagFilterSuffix* tagSuffix_ = nullptr;
  IconButton* lyricsButton_ = nullptr;
  QWidget* wheel_ = nullptr;
  QWidget* body_ = nullptr;
  std::vector<std::unique_ptr<EarlyKeyHandlerRegistration>> handlers_;
};

}  // namespace qv
