#pragma once

#include <QList>
#include <QRgb>
#include <vector>

namespace qv {

// An octree colour quantiser: colours are added one pixel at a time and the
// tree is folded, deepest nodes first, whenever it holds more than the
// allowed number of colours, so it never grows beyond a few thousand nodes.
// Alpha is ignored. Any thread; one instance per thread.
class OctreeQuantizer {
 public:
  // `maxColors` is at least 1.
  explicit OctreeQuantizer(int maxColors);

  void add(QRgb color);
  // The palette, each entry the mean of the colours it stands for, opaque;
  // at most maxColors entries. Fixes the tree: call after the last add.
  QList<QRgb> palette();
  // The index in palette() of an added colour's entry.
  int indexOf(QRgb color) const;

 private:
  static constexpr int kDepth = 8;
  struct Node {
    int children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool leaf = false;
    qint64 pixels = 0;
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    int paletteIndex = -1;
  };
  static int childSlot(QRgb color, int level);
  int newNode(int level);
  void foldDeepest();

  int maxColors_;
  int leaves_ = 0;
  std::vector<Node> nodes_;
  // Nodes with children, by level, the newest last.
  std::vector<int> foldable_[kDepth];
};

}  // namespace qv
