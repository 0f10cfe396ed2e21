#pragma once

#include <QtGlobal>
#include <algorithm>
#include <utility>
#include <vector>

namespace qv {

// A map that keeps its keys in insertion order (stored texts and cloud field
// maps depend on member order). Lookups are linear: the maps of this system
// hold tens of entries. Setting an existing key keeps its position.
template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = typename std::vector<Entry>::iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  bool contains(const K& key) const { return find(key) != entries_.end(); }

  const_iterator find(const K& key) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }
  iterator find(const K& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }

  // The value of `key`, or nullptr when absent. Valid until the next change.
  const V* get(const K& key) const {
    auto it = find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // Inserts at the end, or replaces the value in place.
  void set(const K& key, V value) {
    auto it = find(key);
    if (it == entries_.end()) {
      entries_.emplace_back(key, std::move(value));
    } else {
      it->second = std::move(value);
    }
  }

  // Inserts only when absent; returns whether it inserted.
  bool putIfAbsent(const K& key, V value) {
    if (contains(key)) return false;
    entries_.emplace_back(key, std::move(value));
    return true;
  }

  // The value slot of `key`, appended default-constructed when absent.
  V& operator[](const K& key) {
    auto it = find(key);
    if (it != entries_.end()) return it->second;
    entries_.emplace_back(key, V{});
    return entries_.back().second;
  }

  bool remove(const K& key) {
    auto it = find(key);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

  // Same keys in the same order with equal values.
  bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace qv
