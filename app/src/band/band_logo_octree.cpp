/*
 * Reduces a stream of colours to a bounded palette with a tree that branches on one bit each of
 * red, green and blue per level. Adding a colour walks to a leaf and sums it there, then folds
 * nodes while there are too many leaves. palette() averages and numbers the leaves, and indexOf()
 * repeats the walk to read that number, so it must come after palette().
 */
#include "band/band_logo_octree.h"

#include <algorithm>

namespace qv {

OctreeQuantizer::OctreeQuantizer(int maxColors) : maxColors_(std::max(1, maxColors)) { newNode(0); }

// Level 0 reads the highest bit of each channel: red 200, green 100, blue 150 give bits 1, 0, 1
// and so slot 5.
int OctreeQuantizer::childSlot(QRgb color, int level) {
  const int shift = 7 - level;
  return (((qRed(color) >> shift) & 1) << 2) | (((qGreen(color) >> shift) & 1) << 1) | ((qBlue(color) >> shift) & 1);
}

int OctreeQuantizer::newNode(int level) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  if (level == kDepth) {
    nodes_.back().leaf = true;
    ++leaves_;
  } else {
    foldable_[level].push_back(index);
  }
  return index;
}

void OctreeQuantizer::add(QRgb color) {
  int node = 0;
  for (int level = 0; !nodes_[node].leaf; ++level) {
    const int slot = childSlot(color, level);
    int child = nodes_[node].children[slot];
    if (child < 0) {
      // newNode() may reallocate nodes_, so the parent is looked up again by index afterwards; a
      // reference held across the call would dangle.
      child = newNode(level + 1);
      nodes_[node].children[slot] = child;
    }
    node = child;
  }
  Node& leaf = nodes_[node];
  ++leaf.pixels;
  leaf.red += qRed(color);
  leaf.green += qGreen(color);
  leaf.blue += qBlue(color);
  while (leaves_ > maxColors_) foldDeepest();
}

// Merges the children of the newest node of the deepest level with
// children into it. Every child is a leaf then: a deeper node with children
// would be in a deeper list.
void OctreeQuantizer::foldDeepest() {
  int level = kDepth - 1;
  while (level > 0 && foldable_[level].empty()) --level;
  if (foldable_[level].empty()) return;
  const int index = foldable_[level].back();
  foldable_[level].pop_back();
  Node merged = nodes_[index];
  for (int& child : merged.children) {
    if (child < 0) continue;
    const Node& leaf = nodes_[child];
    merged.pixels += leaf.pixels;
    merged.red += leaf.red;
    merged.green += leaf.green;
    merged.blue += leaf.blue;
    --leaves_;
    child = -1;
  }
  merged.leaf = true;
  // Folding three children lowers leaves_ by two, folding a single child by none, which is why
  // add() folds in a loop.
  ++leaves_;
  nodes_[index] = merged;
}

QList<QRgb> OctreeQuantizer::palette() {
  QList<QRgb> colors;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int index = stack.back();
    stack.pop_back();
    Node& node = nodes_[index];
    if (node.leaf) {
      if (node.pixels == 0) continue;
      node.paletteIndex = static_cast<int>(colors.size());
      colors.push_back(qRgb(static_cast<int>(node.red / node.pixels), static_cast<int>(node.green / node.pixels),
                            static_cast<int>(node.blue / node.pixels)));
      continue;
    }
    // Pushed in reverse, so that slot 0 is popped first.
    for (int slot = 7; slot >= 0; --slot) {
      if (node.children[slot] >= 0) stack.push_back(node.children[slot]);
    }
  }
  return colors;
}

int OctreeQuantizer::indexOf(QRgb color) const {
  int node = 0;
  for (int level = 0; !nodes_[node].leaf; ++level) {
    const int child = nodes_[node].children[childSlot(color, level)];
    if (child < 0) return 0;
    node = child;
  }
  return std::max(0, nodes_[node].paletteIndex);
}

}  // namespace qv
