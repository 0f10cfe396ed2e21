#pragma once

// The sort modes of the library's lists, the cycler of a screen's sorts,
// the case- and accent-folded text sort key with its comparison, and the
// section labels beside a scrolling list (a letter for text sorts, a month
// for date sorts). Pure computation.
//
// Thread: the UI thread (the scroll-label cache is not shared across
// threads).

#include "core/errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// The text by which an item sorts: lower-cased, then from the first unit
// that folds away on, combining marks dropped and folded letters replaced
// by their plain form.
QString librarySortKey(const QString& text);

// Orders two texts by their sort keys (UTF-16 units); equal keys fall back
// to the lower-cased texts, where a plain letter comes before one that
// folds away. Negative, zero or positive.
int compareLibrarySortKeys(const QString& keyA, const QString& keyB, const QString& textA, const QString& textB);

// A combining diacritical mark or a key of the fold table; never a unit
// below U+00C0.
bool librarySortFoldsAway(char16_t unit);

// The fold table: its keys in code-unit order, and the replacement of one
// key (none for a unit that is not a key).
std::vector<char16_t> libraryFoldTableKeys();
std::optional<QString> libraryFoldReplacement(char16_t unit);

// Counts the units that the sort key looked up in the fold table, for the
// test that ASCII never reaches it. Reset by the process reset.
qint64 libraryFoldLookupCount();

// The section label of a text sort: the folded, upper-cased first letter,
// a Hangul syllable's initial consonant, or "#".
QString libraryLetterLabel(const QString& text);
// The section label of a date sort in local time: "Mar 2024".
QString libraryMonthLabel(const QDateTime& time);

template <typename T>
using LibraryLabelFunction = std::shared_ptr<const std::function<QString(const T&)>>;

// One named sort of a list. A sort has `key` or `compare`; `key` wins.
template <typename T>
struct LibrarySort {
  QString label;
  // Compared by identity in the scroll-label cache.
  LibraryLabelFunction<T> scrollLabel{};
  std::function<QString(const T&)> key{};
  std::function<int(const T&, const T&)> compare{};

  // Computes each item's key once. Throws StateError when the key
  // function changed the list.
  void sortInPlace(std::vector<T>& items) const {
    if (!key) {
      if (compare) std::sort(items.begin(), items.end(), [&](const T& a, const T& b) { return compare(a, b) < 0; });
      return;
    }
    struct Record {
      size_t index;
      QString raw;
      QString sortKey;
    };
    const size_t count = items.size();
    std::vector<Record> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      QString raw = key(items[i]);
      QString folded = librarySortKey(raw);
      records.push_back(Record{i, std::move(raw), std::move(folded)});
    }
    if (items.size() != count) throw StateError(QStringLiteral("The list changed while its sort keys were computed."));
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
      return compareLibrarySortKeys(a.sortKey, b.sortKey, a.raw, b.raw) < 0;
    });
    std::vector<T> sorted;
    sorted.reserve(count);
    for (const Record& record : records) sorted.push_back(std::move(items[record.index]));
    items = std::move(sorted);
  }
};

// A screen's sorts in cycle order (at least one) and the current one.
template <typename T>
class SortCycler {
 public:
  // Throws ArgumentError without a sort.
  explicit SortCycler(std::vector<LibrarySort<T>> sorts, int index = 0) : sorts_(std::move(sorts)), index_(index) {
    if (sorts_.empty()) throw ArgumentError(QStringLiteral("A sort cycler needs at least one sort."));
    index_ = std::clamp(index_, 0, static_cast<int>(sorts_.size()) - 1);
  }

  const std::vector<LibrarySort<T>>& sorts() const { return sorts_; }
  int index() const { return index_; }
  const LibrarySort<T>& current() const { return sorts_[index_]; }
  const LibrarySort<T>& next() const { return sorts_[nextIndex()]; }
  // Moves to the next sort, wrapping; the new index.
  int cycle() {
    index_ = nextIndex();
    return index_;
  }

 private:
  int nextIndex() const { return (index_ + 1) % static_cast<int>(sorts_.size()); }

  std::vector<LibrarySort<T>> sorts_;
  int index_;
};

namespace library_sort_detail {

// The labels of one shown list, kept while the list lives.
template <typename T>
struct ScrollLabelEntry {
  std::weak_ptr<const std::vector<T>> list;
  std::weak_ptr<const std::function<QString(const T&)>> function;
  QStringList labels;
};

template <typename T>
std::vector<ScrollLabelEntry<T>>& scrollLabelCache() {
  static std::vector<ScrollLabelEntry<T>> cache;
  return cache;
}

}  // namespace library_sort_detail

// One section label per item of a shown list, or none without a label
// function or for an empty list. The labels are kept per list and label
// function while the list lives, so a list is labelled once.
template <typename T>
std::optional<QStringList> libraryScrollLabels(const std::shared_ptr<const std::vector<T>>& items,
                                               const LibraryLabelFunction<T>& labelOf) {
  if (!labelOf || !items || items->empty()) return std::nullopt;
  auto& cache = library_sort_detail::scrollLabelCache<T>();
  std::erase_if(cache, [](const auto& entry) { return entry.list.expired(); });
  for (auto& entry : cache) {
    if (entry.list.lock() != items) continue;
    if (entry.function.lock() == labelOf) return entry.labels;
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(items->size()));
    for (const T& item : *items) labels.push_back((*labelOf)(item));
    entry.function = labelOf;
    entry.labels = labels;
    return labels;
  }
  QStringList labels;
  labels.reserve(static_cast<qsizetype>(items->size()));
  for (const T& item : *items) labels.push_back((*labelOf)(item));
  cache.push_back({items, labelOf, labels});
  return labels;
}

}  // namespace qv
