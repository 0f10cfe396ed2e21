#pragma once

// The identities of list items and the host-owned multi-selection of them.
//
// Thread: the UI thread.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <variant>

namespace qv {

// A stable identity of a list item: a number (an index serves in its integer
// form) or a text such as a record id. Equal by value.
class ListItemId {
 public:
  ListItemId(qint64 number) : value_(number) {}          // NOLINT(google-explicit-constructor)
  ListItemId(QString text) : value_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  ListItemId(const char*) = delete;

  bool isNumber() const { return std::holds_alternative<qint64>(value_); }
  // The number form; 0 for a text.
  qint64 number() const { return isNumber() ? std::get<qint64>(value_) : 0; }
  // The number in decimal, or the text itself.
  QString toString() const;

  friend bool operator==(const ListItemId&, const ListItemId&) = default;

 private:
  std::variant<qint64, QString> value_;
};
size_t qHash(const ListItemId& id, size_t seed = 0);

// The selected identities in the order they were selected, with the anchor
// of the Shift range being extended and the selection as it stood when that
// range began (a range is always added to it). `changed` is emitted
// synchronously inside the operation that changes the selection.
class ListMultiSelection : public QObject {
  Q_OBJECT
 public:
  explicit ListMultiSelection(QObject* parent = nullptr) : QObject(parent) {}

  // A copy of the selected identities, in selection order.
  QList<ListItemId> ids() const { return selected_; }
  bool isEmpty() const { return selected_.isEmpty(); }
  bool isNotEmpty() const { return !selected_.isEmpty(); }
  int length() const { return static_cast<int>(selected_.size()); }
  bool contains(const ListItemId& id) const { return members_.contains(id); }
  const std::optional<ListItemId>& anchor() const { return anchor_; }

  // Removes `id` when selected, else appends it; drops the anchor. Always
  // notifies.
  void toggle(const ListItemId& id);
  // Appends the identities not yet selected; drops the anchor. Notifies only
  // when the count changed.
  void addAll(const QList<ListItemId>& ids);
  // Drops the anchor and empties the selection; notifies only when something
  // was selected.
  void clear();
  // Anchors a new range at `id` over the current selection, unless a range
  // is already anchored.
  void beginRange(const ListItemId& id);
  // The selection becomes the range's base followed by `range` (each
  // identity once). Always notifies.
  void setRange(const QList<ListItemId>& range);
  // Forgets the anchor; the selection stays.
  void dropAnchor() { anchor_.reset(); }

 Q_SIGNALS:
  void changed();

 private:
  void assign(QList<ListItemId> ids);
  void append(const ListItemId& id);

  QList<ListItemId> selected_;
  QSet<ListItemId> members_;  // the same identities, for lookups
  std::optional<ListItemId> anchor_;
  QList<ListItemId> rangeBase_;
};

}  // namespace qv
