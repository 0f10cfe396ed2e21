/*
 * Supplies an item's select entry, opens an item's menu from the keyboard and moves the highlight
 * to a given index. The entry prefers the caller's values and falls back to the row's selection
 * scope. The highlight is queued on the event loop and looks its list up only when it runs.
 */
#include "screens/browser/library_row_menu.h"

#include "keyboard/key_texts.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"

#include <QMetaObject>

namespace qv {

std::optional<LibraryMenuEntry> multiSelectRowMenuItem(QWidget* row, std::optional<bool> checked,
                                                       std::function<void()> onToggle) {
  ListItemSelectionScope* scope = ListItemSelectionScope::read(row);
  if (!scope && !onToggle) return std::nullopt;
  // The caller's value wins over the scope's; with neither, the entry reads "Select".
  const bool isChecked = checked.value_or(scope && scope->isChecked());
  if (!onToggle) {
    // The row may be gone by the time the entry is chosen, so it is held weakly and its scope is
    // looked up again then.
    QPointer<QWidget> target(row);
    onToggle = [target] {
      if (target) ListItemSelectionScope::toggle(target);
    };
  }
  return LibraryMenuEntry{.label = isChecked ? QStringLiteral("Deselect") : QStringLiteral("Select"),
                          .keysLabel = primaryCombo(QStringLiteral("Click")),
                          .height = 48,
                          .onChosen = std::move(onToggle)};
}

void showHighlightedActionsMenu(bool hasHighlighted, QAbstractButton* menuButton, std::function<void()> fallback) {
  if (!hasHighlighted) return;
  if (menuButton && menuButton->isVisible()) {
    menuButton->click();
    return;
  }
  if (fallback) fallback();
}

QPoint keyboardMenuAnchor(const QWidget* context) {
  const QWidget* top = context ? context->window() : nullptr;
  if (!top) return {};
  return top->mapToGlobal(QPoint(top->width() / 2, top->height() / 2));
}

void LibraryBrowserHost::highlightAfterFrame(LibraryBrowser& browser, int index) {
  QPointer<QWidget> view(browser.browserView());
  LibraryBrowser* target = &browser;
  // Queued, so the lambda runs on a later turn, when the view may have been hidden; as the context
  // object, a view deleted before then cancels the call.
  QMetaObject::invokeMethod(
      view,
      [view, target, index] {
        if (!view || !view->isVisible()) return;
        if (KeyboardListNavigatorState* list = shownNavigator(target->navigatorKey())) list->move(index);
      },
      Qt::QueuedConnection);
}

}  // namespace qv
