/*
 * Looks up, from a view inside a list, the scope objects attached around it, and turns what they
 * hold into answers and callbacks. A selection or focus scope announces new values through
 * changed(), and the selection calls pass on to the navigator the scope points to. The two
 * builders react by running refresh(), which drops the old connections, looks the scope up afresh,
 * reconnects and calls build with the current value. Both call build once while being constructed.
 */
#include "ui/lists/list_scopes.h"

#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"

namespace qv {

ListItemSelectionScope::ListItemSelectionScope(QWidget* row, int index, KeyboardListNavigatorState* navigator)
    : Scope(row), index_(index), navigator_(navigator) {
  // The row's builders were made before the navigator scoped it.
  for (auto* builder : row->findChildren<ListItemCheckBuilder*>()) builder->refresh();
}

// The early return spares listeners a rebuild when a row is handed the values it already has.
void ListItemSelectionScope::set(int index, KeyboardListNavigatorState* navigator) {
  if (index == index_ && navigator == navigator_) return;
  index_ = index;
  navigator_ = navigator;
  Q_EMIT changed();
}

ListItemSelectionScope* ListItemSelectionScope::of(QWidget* view) {
  auto* scope = scopeOf<ListItemSelectionScope>(view);
  if (scope) dependOn(view, scope, &ListItemSelectionScope::changed);
  return scope;
}

ListItemSelectionScope* ListItemSelectionScope::read(const QWidget* view) {
  return scopeOf<ListItemSelectionScope>(view);
}

ListMultiSelection* ListItemSelectionScope::selection() const {
  // The QPointer reads null once the navigator is destroyed, so a row that outlives it gets no
  // selection.
  return navigator_ ? navigator_->navigator().selection.data() : nullptr;
}

bool ListItemSelectionScope::isChecked() const { return navigator_ && navigator_->isItemChecked(index_); }

void ListItemSelectionScope::toggle(const QWidget* view) {
  if (auto* scope = read(view); scope && scope->navigator_) scope->navigator_->toggleSelectionAt(scope->index_);
}

bool ListItemSelectionScope::consumeTap(const QWidget* view) {
  auto* scope = read(view);
  return scope && scope->navigator_ && scope->navigator_->handleSelectionTap(scope->index_);
}

std::function<void()> ListItemSelectionScope::longPressSelect(const QWidget* view) {
  (void)read(view);
  // An empty std::function throws when called, so a caller has to test it first.
  return {};
}

ListFocusScope::ListFocusScope(QWidget* host, FocusNode* node) : Scope(host), node_(node) {}

void ListFocusScope::setFocusNode(FocusNode* node) {
  if (node == node_) return;
  node_ = node;
  Q_EMIT changed();
}

FocusNode* ListFocusScope::maybeOf(QWidget* view) {
  auto* scope = scopeOf<ListFocusScope>(view);
  if (!scope) return nullptr;
  dependOn(view, scope, &ListFocusScope::changed);
  return scope->node_;
}

DeleteKeyVeto::DeleteKeyVeto(QWidget* host, std::function<bool()> veto) : Scope(host), veto_(std::move(veto)) {}

std::function<bool()> DeleteKeyVeto::maybeOf(const QWidget* view) {
  auto* scope = scopeOf<DeleteKeyVeto>(view);
  return scope ? scope->veto_ : std::function<bool()>();
}

ListFocusBuilder::ListFocusBuilder(QWidget* view, std::function<void(bool)> build)
    : QObject(view), view_(view), build_(std::move(build)) {
  onScopeChainChange(view, [this] { refresh(); });
  refresh();
}

void ListFocusBuilder::refresh() {
  // Without this the previous node would go on calling build_ after the scope switched to another.
  disconnect(watch_);
  FocusNode* node = ListFocusScope::maybeOf(view_);
  if (!node) {
    build_(true);
    return;
  }
  watch_ = connect(node, &FocusNode::focusChanged, this, [this](bool focused) { build_(focused); });
  build_(node->hasFocus());
}

ListItemCheckBuilder::ListItemCheckBuilder(QWidget* view, std::function<void(std::optional<bool>)> build)
    : QObject(view), view_(view), build_(std::move(build)) {
  onScopeChainChange(view, [this] { refresh(); });
  refresh();
}

void ListItemCheckBuilder::refresh() {
  disconnect(selectionWatch_);
  disconnect(scopeWatch_);
  // Uses read() and not of(): the connection to changed() below already brings the builder back
  // here.
  ListItemSelectionScope* scope = ListItemSelectionScope::read(view_);
  if (!scope) {
    // No value means no scope at all, while an unchecked row in a scope gets false.
    build_(std::nullopt);
    return;
  }
  scopeWatch_ = connect(scope, &ListItemSelectionScope::changed, this, [this] { refresh(); });
  if (ListMultiSelection* selection = scope->selection()) {
    selectionWatch_ = connect(selection, &ListMultiSelection::changed, this, [this] { refresh(); });
  }
  build_(scope->isChecked());
}

}  // namespace qv
