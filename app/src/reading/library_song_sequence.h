#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// The song ids of the library in the order the song list shows them, and a
// position among them; the song list builds one when it opens the chart
// view, so the chart view can step through the library. A value.
class LibrarySongSequence {
 public:
  LibrarySongSequence(QStringList songIds, int position) : songIds_(std::move(songIds)), position_(position) {}

  const QStringList& songIds() const { return songIds_; }
  int position() const { return position_; }
  // The same ids at `position`.
  LibrarySongSequence atIndex(int position) const { return LibrarySongSequence(songIds_, position); }

 private:
  QStringList songIds_;
  int position_;
};

}  // namespace qv
