#pragma once

// What assistive technology sees of a chart canvas: one child per keyed
// element of its rows (headings, lines, tab blocks), in row order. The
// children are no widgets; they read the canvas's current elements each
// time they are asked.
//
// Thread: the UI thread.

namespace qv {

// Installs the accessible interface of ChartCanvas, once per process.
void installChartAccessibility();

}  // namespace qv
