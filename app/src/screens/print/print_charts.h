#pragma once

// The one action through which the library and the setlist screens print
// song charts: loads the printable charts of the entries once, reads the
// chart display settings, and opens the print preview with a builder and a
// rebuild over the setlist charts sheet. Loose songs are printed like a
// setlist through plainChartEntries.
//
// One run at a time, process-wide: a print command given while a run loads
// its charts does nothing; once the preview is open the next one runs
// again. A run's states:
//
//   idle ──printCharts──▶ running (scopes read) ──▶ loading ──▶ previewOpened ──▶ idle
//                              │                      │
//                              └──────────────────────┴──▶ idle (screen gone, nothing to print, failure)
//
// Thread: the UI thread.

#include "records/setlist.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace qv {

class Repositories;

enum class PrintChartsRun { idle, running, loading, previewOpened };

// The state of the process's run.
PrintChartsRun printChartsRun();

// One entry per id, in order, `order` its index; duplicates stay.
QList<SetlistEntry> plainChartEntries(const QStringList& songIds);

// Prints `entries` under `title` (the preview's title, the file name's base
// and the footer title). Completes once the preview is open or the run was
// abandoned; "Nothing to print." when no entry has a chart, "Could not print
// charts: " + the error on a failure, neither once `context` has gone.
QCoro::Task<> printCharts(QWidget* context, QList<SetlistEntry> entries,
                          std::shared_ptr<const Repositories> repositories, QString title);

}  // namespace qv
