#pragma once

#include <QStringList>
#include <cstddef>
#include <iterator>

namespace qv {

// Most ids bound in one statement.
inline constexpr qsizetype kSqlIdChunkSize = 900;

// An id list seen as consecutive chunks of at most kSqlIdChunkSize ids, in
// order, each id once; made one chunk at a time as the range is walked. An
// empty list has no chunks. Holds its own (shared) copy of the ids.
class SqlIdChunks {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = QStringList;
    using difference_type = std::ptrdiff_t;

    iterator(const QStringList* ids, qsizetype at) : ids_(ids), at_(at) {}
    QStringList operator*() const { return ids_->mid(at_, kSqlIdChunkSize); }
    iterator& operator++() {
      at_ = std::min(at_ + kSqlIdChunkSize, ids_->size());
      return *this;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const QStringList* ids_;
    qsizetype at_;
  };

  explicit SqlIdChunks(QStringList ids) : ids_(std::move(ids)) {}
  iterator begin() const { return iterator(&ids_, 0); }
  iterator end() const { return iterator(&ids_, ids_.size()); }

 private:
  QStringList ids_;
};

// The chunks of `ids` for statements that filter on an unbounded id list;
// run one statement per chunk inside the caller's transaction.
inline SqlIdChunks sqlIdChunks(QStringList ids) { return SqlIdChunks(std::move(ids)); }

}  // namespace qv
