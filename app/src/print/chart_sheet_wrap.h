#pragma once

// Cutting printed rows that are wider than the line, in characters of the
// monospaced body font. A chord line and its lyrics are cut at one column,
// preferably where both have a blank; tab lines are cut hard; grids and
// labels are never cut. Pure; any thread.

#include "print/chart_sheet_rows.h"

#include <QString>
#include <optional>
#include <vector>

namespace qv {

// A run of chord characters: columns [start, end).
struct ChartChordRun {
  qsizetype start = 0;
  qsizetype end = 0;
  bool operator==(const ChartChordRun& other) const = default;
};

// The rows with every one wider than `width` (at least 1) cut into pieces
// of its kind. Print mode (`textPreserving` false) drops the blank columns
// at the start of a continuation and cuts inline chords only between
// chords; text mode keeps every character where it was. A `spanWidth`
// (two-column layouts only: the full page's width) makes every run of tab
// rows with one row wider than `width` span both columns, cut at
// `spanWidth`.
std::vector<ChartSheetItem> wrapChartSheetRows(const std::vector<ChartSheetItem>& rows, int width, bool textPreserving,
                                               std::optional<int> spanWidth = std::nullopt);

// The runs of non-blank characters of a chord line; with `inlineChords` two
// bracketed chords that touch ("][") are runs of their own. Only U+0020
// separates runs.
std::vector<ChartChordRun> chartSheetChordRuns(const QString& text, bool inlineChords = false);

}  // namespace qv
