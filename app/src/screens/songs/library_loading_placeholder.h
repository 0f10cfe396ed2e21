#pragma once

// What a library list shows before its first read: a quiet, centred
// "Loading..." so that a band with songs never flashes an empty state.
//
// Thread: the UI thread.

#include <QWidget>

namespace qv {

class LibraryLoadingPlaceholder : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryLoadingPlaceholder(QWidget* parent = nullptr);
};

}  // namespace qv
