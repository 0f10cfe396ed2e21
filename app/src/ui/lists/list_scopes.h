#pragma once

// What a row of a navigator's list learns from around it: its index and
// selection, whether the list has the focus, and the host's veto on the
// Delete key.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace qv {

class FocusNode;
class KeyboardListNavigatorState;
class ListMultiSelection;

// Attached by the navigator to every row while it has a selection.
class ListItemSelectionScope : public Scope {
  Q_OBJECT
 public:
  ListItemSelectionScope(QWidget* row, int index, KeyboardListNavigatorState* navigator);

  int index() const { return index_; }
  KeyboardListNavigatorState* navigator() const { return navigator_; }
  // Emits changed() when the index or navigator differs.
  void set(int index, KeyboardListNavigatorState* navigator);

  // The nearest scope, `view` depending on it; null outside one.
  static ListItemSelectionScope* of(QWidget* view);
  // The nearest scope without a dependency; null outside one.
  static ListItemSelectionScope* read(const QWidget* view);

  // The navigator's selection (null once the host dropped it).
  ListMultiSelection* selection() const;
  bool isChecked() const;
  // The row's selection toggled, taking the list's focus; nothing outside a
  // scope.
  static void toggle(const QWidget* view);
  // A row's first answer to a tap: with Ctrl it toggles the row, with Shift
  // it extends the range to it; true when it took the tap. False outside a
  // scope.
  static bool consumeTap(const QWidget* view);
  // A row's long-press action: none, inside a scope too.
  static std::function<void()> longPressSelect(const QWidget* view);

 Q_SIGNALS:
  void changed();

 private:
  int index_;
  QPointer<KeyboardListNavigatorState> navigator_;
};

// Carries the list's focus node to its rows.
class ListFocusScope : public Scope {
  Q_OBJECT
 public:
  ListFocusScope(QWidget* host, FocusNode* node);
  FocusNode* focusNode() const { return node_; }
  void setFocusNode(FocusNode* node);
  // The node of the nearest scope, `view` depending on it; null outside one.
  static FocusNode* maybeOf(QWidget* view);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<FocusNode> node_;
};

// The host's veto on the navigator's Delete key: while it answers true the
// key goes on to the screen.
class DeleteKeyVeto : public Scope {
  Q_OBJECT
 public:
  DeleteKeyVeto(QWidget* host, std::function<bool()> veto);
  // The veto of the nearest scope, or none.
  static std::function<bool()> maybeOf(const QWidget* view);

 private:
  std::function<bool()> veto_;
};

// Calls `build` with whether the list around `view` has the focus (the node
// or a descendant), again whenever that changes; true outside a list.
// Attached to `view`.
class ListFocusBuilder : public QObject {
  Q_OBJECT
 public:
  ListFocusBuilder(QWidget* view, std::function<void(bool focused)> build);

 private:
  void refresh();
  QWidget* view_;
  std::function<void(bool)> build_;
  QMetaObject::Connection watch_;
};

// Calls `build` with whether `view`'s row is checked, again whenever the
// selection or the row's index changes; none outside a multi-selectable
// list. Attached to `view`.
class ListItemCheckBuilder : public QObject {
  Q_OBJECT
 public:
  ListItemCheckBuilder(QWidget* view, std::function<void(std::optional<bool> checked)> build);
  // Builds again from the scope found now.
  void refresh();

 private:
  QWidget* view_;
  std::function<void(std::optional<bool>)> build_;
  QMetaObject::Connection selectionWatch_;
  QMetaObject::Connection scopeWatch_;
};

}  // namespace qv
