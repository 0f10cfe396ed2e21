#pragma once

// The preview's finished pages, kept as PNG so that a long document's pages
// take tens of kilobytes each instead of megabytes, and the decoder that
// turns the pages being painted back into images on a worker, keeping the
// few most recent ones.
//
// Thread: the UI thread; encoding and decoding run on workers.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <functional>

namespace qv {

struct PrintPageImage {
  // The raster's size in pixels.
  QSize size;
  QByteArray png;
};
using PrintPages = QList<PrintPageImage>;

// `image` as PNG. Any thread.
QByteArray encodePrintPage(const QImage& image);

class PrintPageDecoder final : public QObject {
 public:
  // Decoded images kept at once.
  static constexpr int kKeptPages = 12;

  // `decoded` runs when a page asked for has been decoded.
  PrintPageDecoder(std::function<void()> decoded, QObject* parent);

  // A new set: the decoded images of the old one stay as stand-ins, by
  // index, until the new page at that index is decoded.
  void setPages(PrintPages pages);
  // What to draw for page `index` now: its image, else the old set's, else
  // a null image; asks for the decode when it is not decoded.
  QImage imageFor(int index);
  bool isDecoded(int index) const { return decoded_.contains(index); }

 private:
  void decode(int index);
  void keep(int index, QImage image);

  std::function<void()> decodedCallback_;
  quint64 set_ = 0;
  PrintPages pages_;
  QHash<int, QImage> decoded_;
  QList<int> recent_;
  QHash<int, QImage> standIns_;
  QHash<int, bool> pending_;
};

}  // namespace qv
