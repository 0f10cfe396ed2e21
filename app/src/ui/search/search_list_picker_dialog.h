#pragma once

// SearchListPickerDialog: the dialog for picking from a long list. A search
// field on top, the owner's keyboard-navigable list below, the frame's
// actions at the bottom. The owner supplies the items as a stream, the
// filter and the views; the picker keeps the query, the focus between field
// and list, and the routing of keys: while the picker's route is current it
// sees every key before the focused widget, so Down in the field moves the
// list's highlight and then the focus into the list, and Ctrl+Enter always
// reaches the frame's confirm.
//
// The owner opens it as the dialog of a route (showDialogRoute) and closes
// the route from its callbacks, as with every QvDialog.
//
// Thread: the UI thread.

#include "core/errors.h"
#include "core/listen_while_alive.h"
#include "core/stream.h"
#include "keyboard/dialog_secondary_action.h"
#include "ui/qv_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QVBoxLayout;

namespace qv {

class AdaptiveSearchField;
class FocusNode;
class KeyboardListNavigatorState;
class SearchTextController;

// The key through which the picker reaches the navigator of the owner's
// list: the list builder attaches the navigator it shows.
class ListNavigatorKey {
 public:
  void attach(KeyboardListNavigatorState* navigator);
  // Null while no list is attached or after it went.
  KeyboardListNavigatorState* navigator() const;

 private:
  QPointer<KeyboardListNavigatorState> navigator_;
};

// What the owner's key handler is told with each key.
template <class T>
struct SearchListPickerKey {
  std::optional<int> highlightedIndex;
  bool searchHasFocus = false;
  bool listHasFocus = false;
  const QList<T>& visibleItems;
};

// What the owner's list builder gets.
template <class T>
struct SearchListPickerList {
  const QList<T>& visibleItems;
  // Attach the list's navigator to it.
  ListNavigatorKey& listKey;
  // Give it to the list's navigator as its focus node.
  FocusNode* listFocusNode;
};

// The description of a picker. The builders get the widget they built last
// time (null the first time) and return the widget to show, usually the
// same one updated; the picker takes it and deletes one it replaced. The
// filter and builders run at the start (what they throw then reaches the
// opener), on each query change and on each new list (then it is logged,
// "keyboard: rebuild failed: ..."). No callback runs after the dialog went.
template <class T>
struct SearchListPickerSpec {
  QString title{};
  QString searchHint{};
  // Must carry a width (ArgumentError otherwise): the dialog's and the
  // search field's.
  QvDialogWidth width = QvDialogWidth::picker;
  // The body's height, reduced to the height available.
  qreal height = 440;
  // The full list; the latest one is shown, an empty one until the first.
  // Listened to while the picker lives.
  Stream<QList<T>> items = Stream<QList<T>>::just({});
  // The visible items for the full list and the query (trimmed and lower
  // case). Absent: every item.
  std::function<QList<T>(const QList<T>& all, const QString& query)> filter{};
  // Sees each key first (after the Ctrl+Enter of the frame); true when it
  // took the key.
  std::function<bool(const QKeyEvent& event, const SearchListPickerKey<T>& state)> onKey{};
  // Shown right-aligned above the list.
  std::function<QWidget*(QWidget* existing, QWidget* context, const QList<T>& allItems, const QList<T>& visibleItems)>
      headerBuilder{};
  // Left of the actions; the dialog takes it.
  QWidget* footerLeading = nullptr;
  // Shown instead of the list while no item is visible.
  std::function<QWidget*(QWidget* existing, QWidget* context, const QList<T>& allItems)> emptyBuilder{};
  std::function<QWidget*(QWidget* existing, QWidget* context, const SearchListPickerList<T>& list)> listBuilder{};
  std::function<void()> onCancel{};
  std::function<void()> onKeyboardCancel{};
  std::function<void()> onConfirm{};
  std::optional<QString> confirmLabel{};
  std::optional<QString> confirmTooltip{};
  std::optional<DialogSecondaryAction> secondaryAction{};
  bool canCancel = true;
  std::optional<QString> cancelTooltip{};
  QString cancelShortcut = QStringLiteral("Esc");
  QString initialQuery{};
  // Told the trimmed text (not lower-cased) on every change.
  std::function<void(const QString& query)> onQueryChanged{};
  // No search field, and the title only as the accessible name.
  bool hideSearch = false;
  // The list even when no item is visible (its own rows may offer more).
  bool showListWhenEmpty = false;
};

// The part of the picker's body that does not depend on the item type.
class SearchListPickerBodyBase : public QWidget {
  Q_OBJECT
 public:
  ~SearchListPickerBodyBase() override;

  // The trimmed, lower-cased text of the field.
  const QString& query() const { return query_; }
  SearchTextController* controller() const { return controller_; }
  // Null with hideSearch.
  AdaptiveSearchField* searchField() const { return field_; }
  FocusNode* searchFocusNode() const { return searchFocus_; }
  FocusNode* listFocusNode() const { return listFocus_; }
  ListNavigatorKey& listKey() { return listKey_; }
  // The header, and the list or empty view, as last built; null when none.
  QWidget* headerView() const { return header_; }
  QWidget* contentView() const { return content_; }
  // Whether the content is the list (else the empty view).
  bool showsList() const { return showsList_; }
  // Filters and builds the views again, as on a new list: for an owner
  // whose filter or views depend on its own state.
  void refresh() { rebuildGuarded(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  struct Options {
    QvDialogWidth width;
    qreal height;
    QString searchHint;
    QString initialQuery;
    bool hideSearch;
    std::function<void(const QString&)> onQueryChanged;
  };
  explicit SearchListPickerBodyBase(Options options);

  // Filters the latest list for the query and builds the views again.
  virtual void rebuild() = 0;
  // rebuild() as a callback: what the owner's filter or builders throw is
  // logged, and the views stay as they were.
  void rebuildGuarded();
  // The owner's key handler, told the highlight and the focus.
  virtual bool ownerKey(const QKeyEvent& event, std::optional<int> highlighted, bool searchFocused,
                        bool listFocused) = 0;
  // Places what the builders returned (the same widgets, or new ones).
  void place(QWidget* header, QWidget* content, bool isList);

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setQueryFrom(const QString& text);
  bool handleKey(const QKeyEvent& event);
  void fitField();

  Options options_;
  QString query_;
  SearchTextController* controller_;
  FocusNode* searchFocus_;
  FocusNode* listFocus_;
  ListNavigatorKey listKey_;
  AdaptiveSearchField* field_ = nullptr;
  QVBoxLayout* rest_;
  QPointer<QWidget> header_;
  QPointer<QWidget> content_;
  bool showsList_ = false;
  bool focusAsked_ = false;
};

// The body of a picker over items of type T: the state of the picker.
template <class T>
class SearchListPickerBody final : public SearchListPickerBodyBase {
 public:
  explicit SearchListPickerBody(SearchListPickerSpec<T> spec)
      : SearchListPickerBodyBase(
            Options{spec.width, spec.height, spec.searchHint, spec.initialQuery, spec.hideSearch, spec.onQueryChanged}),
        spec_(std::move(spec)) {
    rebuild();
    listenWhileAlive<QList<T>>(this, spec_.items, [this](const QList<T>& all) {
      all_ = all;
      rebuildGuarded();
    });
  }

  const QList<T>& allItems() const { return all_; }
  // The visible items of the last build.
  const QList<T>& visibleItems() const { return visible_; }

 protected:
  void rebuild() override {
    visible_ = spec_.filter ? spec_.filter(all_, query()) : all_;
    QWidget* header = spec_.headerBuilder ? spec_.headerBuilder(headerView(), this, all_, visible_) : nullptr;
    const bool isList = !visible_.isEmpty() || spec_.showListWhenEmpty;
    QWidget* existing = isList == showsList() ? contentView() : nullptr;
    QWidget* content = nullptr;
    if (isList && spec_.listBuilder) {
      content = spec_.listBuilder(existing, this, SearchListPickerList<T>{visible_, listKey(), listFocusNode()});
    } else if (!isList && spec_.emptyBuilder) {
      content = spec_.emptyBuilder(existing, this, all_);
    }
    place(header, content, isList);
  }

  bool ownerKey(const QKeyEvent& event, std::optional<int> highlighted, bool searchFocused, bool listFocused) override {
    if (!spec_.onKey) return false;
    return spec_.onKey(event, SearchListPickerKey<T>{highlighted, searchFocused, listFocused, visible_});
  }

 private:
  SearchListPickerSpec<T> spec_;
  QList<T> all_;
  QList<T> visible_;
};

namespace search_list_picker_detail {
// The frame of a picker: the spec's frame fields, ctrlEnter, "Cancel", no
// scrollbar of its own, the title hidden with the search.
QvDialogSpec frameSpec(QString title, QWidget* body, QvDialogWidth width, bool hideSearch);
}  // namespace search_list_picker_detail

// The picker: a QvDialog whose content is its SearchListPickerBody.
template <class T>
class SearchListPickerDialog final : public QvDialog {
 public:
  // Throws ArgumentError when the width class carries no width.
  explicit SearchListPickerDialog(SearchListPickerSpec<T> spec, QWidget* parent = nullptr)
      : SearchListPickerDialog(spec, new SearchListPickerBody<T>(checked(spec)), parent) {}

  SearchListPickerBody<T>* picker() const { return body_; }

 private:
  SearchListPickerDialog(SearchListPickerSpec<T>& spec, SearchListPickerBody<T>* body, QWidget* parent)
      : QvDialog(frameOf(spec, body), parent), body_(body) {}

  static SearchListPickerSpec<T> checked(SearchListPickerSpec<T>& spec) {
    if (!widthOf(spec.width)) {
      throw ArgumentError(QStringLiteral("A search list picker needs a width class with a width."));
    }
    return spec;
  }
  static QvDialogSpec frameOf(SearchListPickerSpec<T>& spec, QWidget* body) {
    QvDialogSpec frame = search_list_picker_detail::frameSpec(spec.title, body, spec.width, spec.hideSearch);
    frame.onCancel = spec.onCancel;
    frame.onKeyboardCancel = spec.onKeyboardCancel;
    frame.onConfirm = spec.onConfirm;
    frame.confirmLabel = spec.confirmLabel;
    frame.confirmTooltip = spec.confirmTooltip;
    frame.secondaryAction = spec.secondaryAction;
    frame.canCancel = spec.canCancel;
    frame.cancelTooltip = spec.cancelTooltip;
    frame.cancelShortcut = spec.cancelShortcut;
    frame.footerLeading = spec.footerLeading;
    return frame;
  }

  SearchListPickerBody<T>* body_;
};

}  // namespace qv
