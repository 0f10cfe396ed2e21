/*
 * Keeps a list for the selection order and a set for lookups, which assign and append change
 * together. A Shift range starts with beginRange and is replaced as a whole by each setRange;
 * toggle, addAll and clear end it.
 */
#include "keyboard/list_multi_selection.h"

#include <QHash>

namespace qv {

QString ListItemId::toString() const {
  return isNumber() ? QString::number(std::get<qint64>(value_)) : std::get<QString>(value_);
}

size_t qHash(const ListItemId& id, size_t seed) {
  return id.isNumber() ? ::qHash(id.number(), seed) : ::qHash(id.toString(), seed ^ 0x9e3779b9U);
}

// `ids` must be free of duplicates, because the list takes them as they are.
void ListMultiSelection::assign(QList<ListItemId> ids) {
  selected_ = std::move(ids);
  members_ = QSet<ListItemId>(selected_.begin(), selected_.end());
}

void ListMultiSelection::append(const ListItemId& id) {
  if (members_.contains(id)) return;
  members_.insert(id);
  selected_.append(id);
}

void ListMultiSelection::toggle(const ListItemId& id) {
  if (members_.remove(id)) {
    selected_.removeOne(id);
  } else {
    append(id);
  }
  anchor_.reset();
  Q_EMIT changed();
}

void ListMultiSelection::addAll(const QList<ListItemId>& ids) {
  const auto before = selected_.size();
  for (const ListItemId& id : ids) append(id);
  anchor_.reset();
  if (selected_.size() != before) Q_EMIT changed();
}

void ListMultiSelection::clear() {
  anchor_.reset();
  if (selected_.isEmpty()) return;
  assign({});
  Q_EMIT changed();
}

void ListMultiSelection::beginRange(const ListItemId& id) {
  if (anchor_) return;
  anchor_ = id;
  rangeBase_ = selected_;
}

void ListMultiSelection::setRange(const QList<ListItemId>& range) {
  // Starting from the base again lets a range shrink: with base [1], range [2, 3] gives [1, 2, 3],
  // and then range [2] gives [1, 2].
  assign(rangeBase_);
  for (const ListItemId& id : range) append(id);
  Q_EMIT changed();
}

}  // namespace qv
