#pragma once

// Turns the responses of the one listen target (id 1) into consistent
// batches: a full set after a fresh start or a reset, otherwise only what
// changed since the last batch. Pure; the listen session owns one and feeds
// it every response but a target removal.

#include "core/plain_value.h"
#include "sync/firestore_v1/firestore_messages.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// One consistent batch of document maps: a copy of each document's stamped
// fields with "id", or the removal map {"id", "__removed": true}.
struct WatchBatch {
  QList<ValueMap> docs;
  // The batch describes the whole target: removals of every known document
  // that is no longer present come first.
  bool isFullSet = false;
  // For a full set, the ids of every document present; otherwise empty.
  QSet<QString> presentIds;
};

class WatchAggregator {
 public:
  // A new connection: resuming keeps the token and answers with deltas; a
  // fresh one drops the token and answers with a full set. The known
  // documents are kept in both cases.
  void beginConnection(bool resuming);
  // A batch at a consistency point, else none.
  std::optional<WatchBatch> onResponse(const ListenResponse& response);

  // The last resume token of at least one byte.
  const std::optional<QByteArray>& resumeToken() const { return resumeToken_; }
  bool current() const { return current_; }
  // An existence filter disagreed: the next connection must not resume.
  bool resyncNeeded() const { return resyncNeeded_; }

 private:
  std::optional<WatchBatch> onTargetChange(const TargetChange& change);
  void storeToken(const TargetChange& change);
  std::optional<WatchBatch> flush();
  WatchBatch flushFullSet();
  qsizetype projectedSize() const;

  // Ids in order of first arrival with hashed lookup: a first snapshot holds
  // thousands of documents, too many for a linear map.
  template <class V>
  class IdMap {
   public:
    bool contains(const QString& id) const { return index_.contains(id); }
    qsizetype size() const { return index_.size(); }
    bool isEmpty() const { return index_.isEmpty(); }
    // Replaces in place, or appends.
    void set(const QString& id, V value) {
      if (const auto it = index_.constFind(id); it != index_.constEnd()) {
        entries_[static_cast<size_t>(*it)].value = std::move(value);
        return;
      }
      index_.insert(id, static_cast<qsizetype>(entries_.size()));
      entries_.push_back(Entry{id, std::move(value), true});
    }
    void remove(const QString& id) {
      const auto it = index_.find(id);
      if (it == index_.end()) return;
      entries_[static_cast<size_t>(*it)].live = false;
      index_.erase(it);
      if (entries_.size() > 64 && static_cast<qsizetype>(entries_.size()) > 2 * index_.size()) compact();
    }
    void clear() {
      entries_.clear();
      index_.clear();
    }
    // Calls fn(id, value) for every entry in order.
    template <class Fn>
    void forEach(Fn&& fn) const {
      for (const Entry& entry : entries_) {
        if (entry.live) fn(entry.id, entry.value);
      }
    }
    // Hands every entry over in order, moved out, and empties the map.
    template <class Fn>
    void drain(Fn&& fn) {
      for (Entry& entry : entries_) {
        if (entry.live) fn(entry.id, std::move(entry.value));
      }
      clear();
    }

   private:
    void compact() {
      std::erase_if(entries_, [](const Entry& entry) { return !entry.live; });
      index_.clear();
      for (size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].id, static_cast<qsizetype>(i));
    }
    // A removed entry keeps its slot until the next compaction.
    struct Entry {
      QString id;
      V value;
      bool live;
    };
    std::vector<Entry> entries_;
    QHash<QString, qsizetype> index_;
  };

  static constexpr int kTargetId = 1;
  // The ids of the documents as last handed on; their fields are never read
  // again, so only the ids are kept.
  IdMap<bool> known_;
  // Changes since the last batch, each already in its batch form (stamped
  // fields with "id"), or none for a document that left the target.
  IdMap<std::optional<ValueMap>> pending_;
  std::optional<QByteArray> resumeToken_;
  bool current_ = false;
  bool needsFullSet_ = true;
  bool resyncNeeded_ = false;
};

}  // namespace qv
