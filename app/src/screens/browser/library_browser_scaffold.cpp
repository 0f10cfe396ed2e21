/*
 * Runs a library list screen around one body that the host builds: search, keys, menu rows,
 * selection and Escape. Text reaches the search controller from the field or from keys typed on
 * the list; onSearchText turns it into query_, and a changed query runs rebuild, which calls the
 * host's bodyBuilder and then rebuildHeader. Selection and tag changes rebuild only the header
 * here. The list is looked up through navigatorKey_ at the moment of use, because a rebuild can
 * replace it. The constructor ends with a rebuild, since the body, its wheel area and the full
 * header come only from there.
 */
#include "screens/browser/library_browser_scaffold.h"

#include "ui/control_paint.h"

#include "core/errors.h"
#include "keyboard/action.h"
#include "keyboard/chart_scroll_keys.h"
#include "keyboard/early_key_handlers.h"
#include "keyboard/intent.h"
#include "keyboard/key_texts.h"
#include "keyboard/list_multi_selection.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "menu/app_shortcuts.h"
#include "menu/screen_shortcuts.h"
#include "review/review_navigation_observer.h"
#include "screens/browser/library_header.h"
#include "screens/browser/library_menu_items.h"
#include "ui/foundation/bar_placement.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/scope.h"
#include "ui/foundation/tab_active.h"
#include "ui/library/library_art_size.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/search_list_keys.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/tags/tag_filter_button.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/tags/tag_filter_menu.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/tooltip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {

namespace {

// Compared with a strict less-than: a window 424 wide loses the tab switcher, one of 425 keeps it
// unless the header reports that it does not fit.
constexpr int kNarrowTabsWidth = 425;
// Shift is left out on purpose of the tests below: capitals still count as typing, and Shift+Space
// reaches the Space handler.
constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A held key repeats as further KeyPress events, so it keeps acting; releases never do.
bool isKeyDown(const QKeyEvent& event) { return event.type() == QEvent::KeyPress; }
bool noCommandModifiers(const QKeyEvent& event) { return !(event.modifiers() & kCommandModifiers); }

// Characters that belong to focus search, the shortcut help, the menu and
// the art size, never to the search text.
bool isReservedCharacter(QChar c) { return c == u'/' || c == u'?' || c == u'`' || c == u'+' || c == u'-' || c == u'='; }

// The lyrics-search button: while on, the primary colour at 12 % behind
// its icon, in corners rounded by 4.
class LyricsSearchButton final : public IconButton {
 public:
  LyricsSearchButton() : IconButton(ViewIcon::manageSearch, 18, 0) {}
  void setOn(bool on) {
    on_ = on;
    update();
  }
  bool isOn() const { return on_; }

 protected:
  // The tint is painted before the base class draws, so the icon lies on top of it.
  void paintEvent(QPaintEvent* event) override {
    if (on_) {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 4, 4);
      painter.fillPath(shape, withAlpha(themeForPainting(this).scheme.primary, 0.12));
    }
    IconButton::paintEvent(event);
  }

 private:
  bool on_ = false;
};

GlobalMenuItem tabRow(const QString& label, ViewIcon icon, std::function<void()> select) {
  GlobalMenuItem item;
  item.label = label;
  item.icon = icon;
  item.section = MenuSection::view;
  item.onSelected = std::move(select);
  return item;
}

}  // namespace

// The parameter is moved into inputs_, which is declared before tagFilter_ and so is ready when
// tagFilter_ reads it. Everything from here on must read inputs_, never the emptied parameter.
LibraryBrowserScaffold::LibraryBrowserScaffold(LibraryBrowserInputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      searchController_(new SearchTextController(QString(), this)),
      searchFocus_(new FocusNode(this)),
      listFocus_(new FocusNode(this)),
      emptyFocus_(new FocusNode(this)),
      navigatorKey_(std::make_unique<ListNavigatorKey>()),
      selection_(new ListMultiSelection(this)),
      tagFilter_(inputs_.tagFilter) {
  // Both checks come before any key handler is registered, so a refused browser leaves none
  // behind.
  if (!inputs_.bodyBuilder) throw ArgumentError(QStringLiteral("A library browser needs a body builder."));
  if (!inputs_.menuItems && !inputs_.composeMenu)
    throw ArgumentError(QStringLiteral("A library browser needs menuItems or composeMenu."));
  setObjectName(QStringLiteral("library-browser"));

  bodyHolder_ = new QWidget;
  auto* column = new QVBoxLayout(bodyHolder_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Without a lyrics callback the button is never made and lyricsButton_ stays null, which its
  // users below have to allow for.
  if (inputs_.onLyricsSearchChanged) {
    lyricsButton_ = new LyricsSearchButton();
    lyricsButton_->setObjectName(QStringLiteral("library-lyrics-search"));
    lyricsButton_->setFixedSize(30, 44);
    connect(lyricsButton_, &QAbstractButton::clicked, this, [this] { toggleLyricsSearch(); });
  }
  // With a tag filter the lyrics button is handed to the tag suffix; without one it is the suffix
  // itself, or there is none at all.
  QWidget* suffix = nullptr;
  if (tagFilter_) {
    tagSuffix_ = new TagFilterSuffix(tagFilter_, searchFocus_, lyricsButton_);
    suffix = tagSuffix_;
  } else {
    suffix = lyricsButton_;
  }
  AdaptiveSearchFieldInputs field;
  field.controller = searchController_;
  field.focusNode = searchFocus_;
  field.hint = inputs_.searchHint;
  field.suffix = suffix;
  field.suffixWidth = 30;
  field.tagFilter = tagFilter_;
  field.width = 220;
  field.key = QStringLiteral("library-search");
  searchField_ = new AdaptiveSearchField(std::move(field));

  // The header starts with the search field alone; the rebuild at the end of the constructor gives
  // it the rest through setInputs.
  header_ = new LibraryHeader({.searchField = searchField_});
  auto* content = new BarScaffold(BarPlacement::top, header_, nullptr, bodyHolder_);

  ScreenShortcutsSpec spec;
  spec.screenName = inputs_.title;
  spec.actions.emplace_back(CancelIntent, std::make_shared<CallbackAction>([this] { handleEscape(); }));
  spec.actions.emplace_back(FocusSearchIntent, std::make_shared<CallbackAction>([this] {
                              if (!FirstRunCoachTour::instance().isRunning()) searchFocus_->requestFocus();
                            }));
  spec.menuItems = [this] { return menuItems(); };
  spec.onTabActivated = [this] { restoreDefaultFocus(); };
  // With items selected and the tab active, back clears the selection.
  spec.onBack = [this] {
    // The tab test keeps a hidden tab's selection from swallowing a back meant for the screen in
    // front.
    if (selection_->isNotEmpty() && TabActive::of(this)) {
      selection_->clear();
      return;
    }
    escapePop(this);
  };
  screen_ = new ScreenShortcuts(std::move(spec), content, this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(screen_);

  connect(searchController_, &SearchTextController::textChanged, this, &LibraryBrowserScaffold::onSearchText);
  connect(selection_, &ListMultiSelection::changed, this, [this] { rebuildHeader(); });
  if (tagFilter_) connect(tagFilter_, &TagFilterController::changed, this, [this] { rebuildHeader(); });

  // In this order; each acts only while the gate is open (docs/keyboard.md).
  handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& e) { return interceptListNavigationKeys(e); }));
  // Space is offered here before it can count as typing. With text in the search and the focus on
  // the list this handler declines, and the next one appends the space instead.
  handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& e) { return interceptSpaceBar(e); }));
  handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& e) { return interceptTypeToFilter(e); }));
  // Characters that typing refuses as reserved, such as + and -, pass on to this handler.
  handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& e) { return interceptArtSizeKeys(e); }));
  if (inputs_.onLyricsSearchChanged)
    handlers_.push_back(addEarlyKeyHandler([this](QKeyEvent& e) { return interceptLyricsSearch(e); }));
  // The scope callback can outlive the browser, so it holds a guarded pointer rather than this.
  QPointer<LibraryBrowserScaffold> self(this);
  onScopeChainChange(this, [self] {
    if (self) self->followRoute();
  });
  // This calls the host's bodyBuilder before the constructor has returned. A host that stores the
  // browser in a member has not assigned it yet, so the builder must work through the reference it
  // is given.
  rebuild();
}

// The handlers capture a bare this, so their registrations go before anything they use is torn
// down.
LibraryBrowserScaffold::~LibraryBrowserScaffold() { handlers_.clear(); }

// The enclosing route may not be known at construction, so it is looked up again at each show as
// well as when the scope chain changes.
void LibraryBrowserScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followRoute();
}

void LibraryBrowserScaffold::followRoute() {
  subscribeToRoute(this);
  // The review prompt waits for a return from a chart to a library screen.
  if (QWidget* route = enclosingRoute(this)) ReviewNavigationObserver::instance().registerDestination(route);
}

// Searches the whole window, not just this browser's children, so tooltips of the surrounding
// shell are hidden too.
void LibraryBrowserScaffold::didPushNext() {
  for (HoverTooltip* tooltip : window()->findChildren<HoverTooltip*>()) tooltip->hideNow();
}

// Several tabs can share the route that is returned to; only the active one may take the focus.
void LibraryBrowserScaffold::didPopNext() {
  if (TabActive::of(this)) restoreDefaultFocus();
}

// The one gate for all key handlers. Each living browser is offered every key, so this must be
// true for at most the screen in front. Where the focus lies is not part of it: a handler that
// cares asks separately.
bool LibraryBrowserScaffold::isReceivingKeys() const {
  if (FirstRunCoachTour::instance().isRunning()) return false;
  if (AppShortcuts* app = AppShortcuts::of(this); app && app->services().menu && app->services().menu->isOpen())
    return false;
  if (tagFilter_ && tagFilter_->menuOpen()) return false;
  if (!isVisible() || !enclosingRoute(this) || !isRouteCurrent(this)) return false;
  return TabActive::of(const_cast<LibraryBrowserScaffold*>(this));
}

bool LibraryBrowserScaffold::searchFocused() const { return searchFocus_->hasFocus(); }

// No focus at all counts as inside, so Delete and Ctrl+A still reach the list after the focused
// widget has gone.
bool LibraryBrowserScaffold::focusInsideScreen() const {
  QWidget* focus = QApplication::focusWidget();
  return !focus || focus == this || isAncestorOf(focus);
}

// Looks at the raw text and the focus, not at how the text got there. With "am" typed in the field
// and the focus then moved to the list, Space extends the search instead of playing.
bool LibraryBrowserScaffold::typeToFilterInProgress() const {
  return !searchController_->text().isEmpty() && !searchFocused();
}

// Tries the shown navigator's own node first, then the list node for a list without a navigator,
// then the empty state's. When it returns false the focus has not moved, and the caller must
// choose another target.
bool LibraryBrowserScaffold::focusListOrEmptyState() {
  if (KeyboardListNavigatorState* list = shownNavigator(navigatorKey_.get())) {
    if (FocusNode* node = list->effectiveFocusNode()) {
      node->requestFocus();
      return true;
    }
  }
  if (listFocus_->wrapper() && listFocus_->wrapper()->isVisible()) {
    listFocus_->requestFocus();
    return true;
  }
  if (emptyFocus_->wrapper() && emptyFocus_->wrapper()->isVisible()) {
    emptyFocus_->requestFocus();
    return true;
  }
  return false;
}

void LibraryBrowserScaffold::restoreDefaultFocus() {
  if (!focusListOrEmptyState()) searchFocus_->requestFocus();
}

// Opens the menu one turn of the event loop later, after the focus request its caller has just
// made. The gate is asked again because a page, the tour or another menu may have come up in
// between.
void LibraryBrowserScaffold::openTagMenuAfterFrame() {
  QPointer<LibraryBrowserScaffold> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->isVisible() && self->isReceivingKeys() && self->tagFilter_) self->tagFilter_->openMenu();
      },
      Qt::QueuedConnection);
}

// Handles the two tag-filter keys itself, then passes the event to the shared search-list routing,
// which comes back through onListNavigationKey for this screen's extra keys. Returning true
// consumes the event.
bool LibraryBrowserScaffold::interceptListNavigationKeys(QKeyEvent& event) {
  const bool open = isReceivingKeys();
  if (open && tagFilter_ && isKeyDown(event)) {
    // The keypad flag is dropped because the modifiers are compared for equality, where any extra
    // flag would make the test fail.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_G && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
      searchFocus_->requestFocus();
      openTagMenuAfterFrame();
      return true;
    }
    // Backspace removes a tag only once the raw text is empty. With "a" typed and two tags chosen,
    // the first press is left to edit the text and the second takes off a tag; a lone blank also
    // has to be deleted first.
    if (event.key() == Qt::Key_Backspace && noCommandModifiers(event) && searchFocused() &&
        searchController_->text().isEmpty() && !tagFilter_->selected().isEmpty()) {
      tagFilter_->removeLast();
      return true;
    }
  }
  // Built anew for each key with lookups instead of values, so the routing sees the list and focus
  // as they are when it asks.
  SearchListKeys routing;
  routing.isActive = [this] { return isReceivingKeys(); };
  routing.navigatorOf = [this] { return shownNavigator(navigatorKey_.get()); };
  routing.isSearchFocused = [this] { return searchFocused(); };
  routing.grid = true;
  routing.onKey = [this](const QKeyEvent& key) { return onListNavigationKey(key); };
  return interceptSearchListKeys(event, routing);
}

// Covers two cases in which the list lacks the focus: it is in the search field, or elsewhere on
// the screen. A list that is not shown gets nothing.
bool LibraryBrowserScaffold::onListNavigationKey(const QKeyEvent& event) {
  KeyboardListNavigatorState* list = shownNavigator(navigatorKey_.get());
  if (!isKeyDown(event) || !list) return false;
  if (searchFocused()) {
    // The main Enter key only, not the keypad's.
    if (event.key() == Qt::Key_Return && noCommandModifiers(event)) {
      list->openSelected();
      return true;
    }
    // Other keys stay with the field, where Delete and Ctrl+A edit the text rather than the list.
    return false;
  }
  // A focused list receives its keys directly; acting here as well would handle them before it
  // could.
  if (list->effectiveFocusNode() && list->effectiveFocusNode()->hasFocus()) return false;
  if (!focusInsideScreen()) return false;
  if (event.key() == Qt::Key_Delete && noCommandModifiers(event)) {
    list->deleteSelected();
    return true;
  }
  if (event.key() == Qt::Key_A && (event.modifiers() & Qt::ControlModifier) && list->canMultiSelect()) {
    list->selectAll();
    return true;
  }
  return false;
}

// Plays the highlighted item, or runs the secondary action with Shift. The host's callback finds
// the item itself, for instance through highlighted().
bool LibraryBrowserScaffold::interceptSpaceBar(QKeyEvent& event) {
  if (!inputs_.onPlayHighlighted || !isKeyDown(event) || event.key() != Qt::Key_Space) return false;
  if (!noCommandModifiers(event) || !isReceivingKeys() || searchFocused() || typeToFilterInProgress()) return false;
  if (event.modifiers() & Qt::ShiftModifier) {
    // Without a secondary action Shift+Space is declined rather than treated as plain Space.
    if (!inputs_.onPlayHighlightedSecondary) return false;
    inputs_.onPlayHighlightedSecondary();
    return true;
  }
  inputs_.onPlayHighlighted();
  return true;
}

// Edits the search text while the focus stays on the list, its navigator or the empty state. Each
// edit goes through the controller, so it ends in onSearchText just like typing in the field.
bool LibraryBrowserScaffold::interceptTypeToFilter(QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || !noCommandModifiers(event) || !isReceivingKeys()) return false;
  const bool listFocused = listFocus_->hasFocus() || emptyFocus_->hasFocus() ||
                           (navigatorKey_->navigator() && navigatorKey_->navigator()->effectiveFocusNode() &&
                            navigatorKey_->navigator()->effectiveFocusNode()->hasFocus());
  if (!listFocused) return false;
  if (event.key() == Qt::Key_Backspace) {
    const QString text = searchController_->text();
    // With nothing to delete, Backspace is left to whoever else wants it; otherwise "am" becomes
    // "a".
    if (text.isEmpty()) return false;
    searchController_->setText(text.chopped(1));
    return true;
  }
  const QString typed = event.text();
  if (typed.isEmpty()) return false;
  // A space can extend a search but not begin one: "let" becomes "let ", while with no text the
  // key is declined.
  if (typed == QStringLiteral(" ")) {
    if (!typeToFilterInProgress()) return false;
    appendToSearch(typed);
    return true;
  }
  const char16_t first = typed.at(0).unicode();
  // Keys such as Tab (9), Return (13) and Escape (27) also carry text, as does Delete (127); this
  // keeps them and the control range up to 159 out of the search.
  if (first <= 32 || (first >= 127 && first <= 159)) return false;
  if (isReservedCharacter(typed.at(0))) return false;
  appendToSearch(typed);
  return true;
}

// In the search field + and - are ordinary text, so the art size is left alone there.
bool LibraryBrowserScaffold::interceptArtSizeKeys(QKeyEvent& event) {
  if (!isKeyDown(event) || !isReceivingKeys() || searchFocused()) return false;
  LibraryArtSizeController* art = libraryArtSizeOf(this);
  return art && handleLibraryArtSizeKey(event, *art, windowWidth());
}

// Does not ask about the search focus, so the shortcut also works while typing in the field.
bool LibraryBrowserScaffold::interceptLyricsSearch(QKeyEvent& event) {
  if (!isKeyDown(event) || !isReceivingKeys() || !inputs_.onLyricsSearchChanged) return false;
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() != Qt::Key_F || mods != (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  // The key is consumed even when the toggle does nothing for want of a query.
  toggleLyricsSearch();
  return true;
}

void LibraryBrowserScaffold::appendToSearch(const QString& text) {
  searchController_->setText(searchController_->text() + text);
}

// Rebuilds the body only when the trimmed, lower-cased text differs. Going from "Blues" to "Blues
// " leaves query_ at "blues", so the host's list is not built again.
void LibraryBrowserScaffold::onSearchText(const QString& text) {
  const QString candidate = text.trimmed().toLower();
  if (candidate == query_) {
    rebuildHeader();
    return;
  }
  query_ = candidate;
  // Lyrics search cannot stay on without a query. The flag is reset and the host told before the
  // rebuild, so the builder already works with it off.
  if (query_.isEmpty() && lyricsSearchOn_) {
    lyricsSearchOn_ = false;
    if (inputs_.onLyricsSearchChanged) inputs_.onLyricsSearchChanged(false);
  }
  rebuild();
}

// Here the rebuild comes before the host's callback: the builder reads the new value from
// lyricsSearchOn(), not from anything the callback sets.
void LibraryBrowserScaffold::toggleLyricsSearch() {
  if (query_.isEmpty() || !inputs_.onLyricsSearchChanged) return;
  lyricsSearchOn_ = !lyricsSearchOn_;
  rebuild();
  inputs_.onLyricsSearchChanged(lyricsSearchOn_);
}

// Undoes one thing per press. With the focus on the list, "am" typed, two tags and three items
// selected, the first press clears the text, the second the tags, the third the selection, and the
// fourth tries to leave the screen. An open tag menu closes before all of these.
void LibraryBrowserScaffold::handleEscape() {
  const bool tagsSelected = tagFilter_ && !tagFilter_->selected().isEmpty();
  const bool hasText = !searchController_->text().isEmpty();
  if (tagFilter_ && tagFilter_->menuOpen()) {
    if (tagSuffix_) tagSuffix_->button()->closeMenu();
    return;
  }
  if (tagsSelected && hasText) {
    searchController_->clear();
    return;
  }
  if (!hasText && tagsSelected) {
    tagFilter_->clear();
    return;
  }
  // From the search field the last step is to move to the list, not to leave the screen; leaving
  // takes another press from there.
  if (searchFocused()) {
    if (!query_.isEmpty()) {
      searchController_->clear();
    } else if (selection_->isEmpty()) {
      if (!focusListOrEmptyState()) listFocus_->requestFocus();
    } else {
      selection_->clear();
    }
    return;
  }
  if (!query_.isEmpty()) {
    searchController_->clear();
  } else if (selection_->isNotEmpty()) {
    selection_->clear();
  } else {
    // Leaves a pushed screen; the root of the tab shell stays.
    escapePop(this);
  }
}

void LibraryBrowserScaffold::selectTab(int index) {
  if (MessageBarHost* bars = MessageBarHost::of(this)) bars->removeCurrentMessage();
  if (inputs_.onSelectTab) inputs_.onSelectTab(index);
}

// Decides for the header and the menu together: whenever the switcher is missing from the header,
// menuItems offers Songs and Setlists as rows, so the tabs stay reachable.
bool LibraryBrowserScaffold::effectiveHideTabSwitcher() const {
  if (tabSwitcherHidden_) return true;
  return inputs_.tabIndex && inputs_.onSelectTab && windowWidth() < kNarrowTabsWidth;
}

qreal LibraryBrowserScaffold::windowWidth() const {
  const QWidget* top = window();
  return top ? top->width() : width();
}

// The rows may be used after the list was replaced or the browser is gone, so they look the
// navigator up on each call. A list without multi-selection counts as 0 items.
std::vector<GlobalMenuItem> LibraryBrowserScaffold::selectionMenuItems(std::optional<MenuSection> section) {
  std::vector<GlobalMenuItem> rows;
  QPointer<LibraryBrowserScaffold> self(this);
  auto count = [self] {
    KeyboardListNavigatorState* list = self ? self->navigatorKey_->navigator() : nullptr;
    return list && list->canMultiSelect() ? list->itemCount() : 0;
  };
  auto selectAll = [self] {
    if (KeyboardListNavigatorState* list = self ? self->navigatorKey_->navigator() : nullptr) list->selectAll();
  };
  for (const Command& command :
       multiSelectionCommands(count, selectAll, section.value_or(MenuSection::annotate), selection_))
    rows.push_back(command.toGlobalMenuItem(this));
  return rows;
}

std::vector<GlobalMenuItem> LibraryBrowserScaffold::artSizeMenuItems(std::optional<MenuSection> section) {
  LibraryArtSizeController* art = libraryArtSizeOf(this);
  if (!art) return {};
  QPointer<LibraryBrowserScaffold> self(this);
  return {libraryArtSizeMenuItem(
      art, [self] { return self ? self->windowWidth() : 0.0; }, section)};
}

// Tab rows come first, then the host's. With composeMenu the host places the selection and
// art-size rows itself and menuItems is ignored; otherwise they are appended after its rows.
std::vector<GlobalMenuItem> LibraryBrowserScaffold::menuItems() {
  std::vector<GlobalMenuItem> rows;
  if (effectiveHideTabSwitcher()) {
    QPointer<LibraryBrowserScaffold> self(this);
    rows.push_back(tabRow(QStringLiteral("Songs"), ViewIcon::libraryMusicOutlined, [self] {
      if (self) self->selectTab(0);
    }));
    rows.push_back(tabRow(QStringLiteral("Setlists"), ViewIcon::queueMusicOutlined, [self] {
      if (self) self->selectTab(1);
    }));
  }
  std::vector<GlobalMenuItem> own;
  if (inputs_.composeMenu) {
    // These builders capture a bare this: composeMenu may call them while it runs but must not
    // keep them.
    LibraryMenuRows builders{[this](std::optional<MenuSection> s) { return selectionMenuItems(s); },
                             [this](std::optional<MenuSection> s) { return artSizeMenuItems(s); }};
    own = inputs_.composeMenu(builders);
  } else {
    own = inputs_.menuItems();
    for (GlobalMenuItem& row : selectionMenuItems(std::nullopt)) own.push_back(std::move(row));
    for (GlobalMenuItem& row : artSizeMenuItems(std::nullopt)) own.push_back(std::move(row));
  }
  for (GlobalMenuItem& row : own) rows.push_back(std::move(row));
  return rows;
}

void LibraryBrowserScaffold::refreshLyricsButton() {
  if (!lyricsButton_) return;
  lyricsButton_->setVisible(!query_.isEmpty());
  setShortcutTooltip(lyricsButton_, {.message = lyricsSearchOn_ ? QStringLiteral("Stop searching lyrics")
                                                                : QStringLiteral("Search lyrics too"),
                                     .shortcut = primaryCombo(QStringLiteral("Shift+F"))});
  const AppTheme& theme = themeForPainting(this);
  lyricsButton_->setForeground(lyricsSearchOn_ ? theme.scheme.primary : theme.scheme.onSurfaceVariant);
  // The cast holds because the constructor makes no other kind of button; the member has the base
  // type since the class is local to this file.
  static_cast<LyricsSearchButton*>(lyricsButton_)->setOn(lyricsSearchOn_);
}

// Hands the header a complete new set of inputs each time, so a field left out here falls back to
// its default rather than keeping its last value.
void LibraryBrowserScaffold::rebuildHeader() {
  refreshLyricsButton();
  // Room for two 30-wide buttons only while both show: with a tag filter and lyrics search, an
  // empty query gives 30 and "blues" gives 60.
  const qreal suffixWidth = tagFilter_ && lyricsButton_ && !query_.isEmpty() ? 60 : 30;
  QWidget* suffix = tagSuffix_ ? static_cast<QWidget*>(tagSuffix_) : lyricsButton_;
  if (suffix) searchField_->setSuffix(suffix, suffixWidth);
  LibraryHeaderInputs header;
  header.searchField = searchField_;
  header.suffixWidth = suffixWidth;
  header.tagFilter = tagFilter_;
  header.tabIndex = inputs_.tabIndex;
  if (inputs_.onSelectTab) header.onSelectTab = [this](int index) { selectTab(index); };
  header.newItemLabel = inputs_.newItemLabel;
  header.newItemKeys = inputs_.newItemKeys;
  header.onNewItem = inputs_.onNewItem;
  header.sortLabel = inputs_.sortLabel;
  header.sortTooltip = inputs_.nextSortTooltip;
  header.sortKeys = inputs_.sortKeys;
  header.onCycleSort = inputs_.onCycleSort;
  header.hideTabSwitcher = effectiveHideTabSwitcher();
  QPointer<LibraryBrowserScaffold> self(this);
  // The header reports back whether the switcher fits, and the answer rebuilds the header. The
  // equality test ends that loop once the report repeats the known value; reports while hidden are
  // ignored.
  header.onTabSwitcherHiddenByWidth = [self](bool hidden) {
    if (!self || !self->isVisible() || hidden == self->tabSwitcherHidden_) return;
    self->tabSwitcherHidden_ = hidden;
    self->rebuildHeader();
  };
  header.bandChip = inputs_.bandChip;
  header.backTitle = inputs_.headerTitle;
  header.onBack = [self] {
    if (self) escapePop(self);
  };
  // With nothing selected, header.selection stays unset and the header gets no selection actions.
  if (selection_->isNotEmpty()) {
    MultiSelectionActionsInputs actions;
    actions.count = selection_->length();
    actions.readOnly = !inputs_.canDeleteSelection;
    actions.onSelectAll = [self] {
      if (KeyboardListNavigatorState* list = self ? self->navigatorKey_->navigator() : nullptr) list->selectAll();
    };
    actions.onDelete = [self] {
      if (KeyboardListNavigatorState* list = self ? self->navigatorKey_->navigator() : nullptr) list->deleteSelected();
    };
    actions.onClear = [self] {
      if (self) self->selection_->clear();
    };
    actions.onTag = inputs_.onTagSelection;
    header.selection = std::move(actions);
  }
  header_->setInputs(std::move(header));
}

// Rebuilds the body as well, so the host must have its new sort in place before calling.
void LibraryBrowserScaffold::setSort(QString label, QString nextTooltip) {
  inputs_.sortLabel = std::move(label);
  inputs_.nextSortTooltip = std::move(nextTooltip);
  rebuild();
}

void LibraryBrowserScaffold::setTabIndex(std::optional<int> tab) {
  // An unchanged tab returns early, which spares the host a needless build of its body.
  if (inputs_.tabIndex == tab) return;
  inputs_.tabIndex = tab;
  rebuild();
}

// The builder's return value decides the work: the same widget means it was updated in place and
// only the header follows; a different one is wrapped in a new wheel area that replaces the old.
void LibraryBrowserScaffold::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(bodyHolder_->layout());
  // A new body, and the wheel area around it, are built before the column
  // takes them.
  const BuildingFor building(bodyHolder_);
  // The builder must not delete the widget it replaces; the old one is hidden and deleted further
  // down, together with its wheel area.
  QWidget* built = inputs_.bodyBuilder(*this, body_);
  if (built != body_) {
    body_ = built;
    QPointer<LibraryBrowserScaffold> self(this);
    // The wheel follows the same gate as the art-size keys, search field included. The last
    // argument shrinks with the screen's pixel ratio: 100 at a ratio of 1, 50 at 2, and a ratio
    // below 1 counts as 1.
    auto* wheel = new PrimaryModifierWheel(
        body_, [self] { return self && self->isReceivingKeys() && !self->searchFocused(); },
        [self](int step) {
          LibraryArtSizeController* art = self ? libraryArtSizeOf(self) : nullptr;
          if (!art) return;
          if (step > 0)
            art->stepUp(self->windowWidth());
          else if (step < 0)
            art->stepDown(self->windowWidth());
        },
        100.0 / std::max<qreal>(1, devicePixelRatioF()));
    // Keys typed quickly wait in the queue while the body is replaced; they
    // reach whatever has the focus when they are handled, so the focus the
    // old body held moves into the new one now, not after its first frame.
    QWidget* focus = QApplication::focusWidget();
    // Must be read before the old body is cleared and hidden, after which the focus no longer
    // tells where it was.
    const bool focusInBody = wheel_ && focus && wheel_->isAncestorOf(focus);
    if (wheel_) {
      column->removeWidget(wheel_);
      // Hiding a widget that holds the focus hands it along the focus chain.
      if (focusInBody) focus->clearFocus();
      // Hidden, its list is no longer the shown one. It keeps its parent
      // until it goes: out of the window, it would build its items again
      // from the host's new list.
      wheel_->hide();
      // Deleted later, not at once: the rebuild may have been started by an event that one of the
      // old body's widgets is still handling.
      wheel_->deleteLater();
    }
    wheel_ = wheel;
    column->addWidget(wheel_, 1);
    // Laid out and shown now rather than by the layout's queued show: views
    // shown while a frame is being made ask for a paint of their own after
    // it, so the new body's first frame would be painted twice.
    if (isVisible()) {
      column->activate();
      wheel_->show();
    }
    // Has to follow the show above, because focusListOrEmptyState accepts only targets that are
    // visible.
    if (focusInBody) focusListOrEmptyState();
  }
  rebuildHeader();
}

}  // namespace qv
