#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// Site and print furniture around a chart copied from a web page, a printed
// page or a PDF. Pure; any thread.

// The text without its furniture: the site header above the chart start
// (keeping the header's directive lines), the footer from the first web
// boundary line ("you might also like", "privacy policy", ...), and capo,
// tuning, page-number and copyright lines anywhere but inside tab and grid
// blocks. A text with a tab or grid block, or with `preserveChartContent`
// and no site header, only loses those inline lines and its footer;
// without `stripWebBoundaries` neither header nor footer is cut. When
// nothing is removed the very same text comes back, line ends included.
QString stripPageFurniture(const QString& text, bool preserveChartContent = false, bool stripWebBoundaries = true);

// The trimmed line is site header furniture (menus, counters, "... Lyrics"
// titles, dates); never when it holds a bracketed chord.
bool isHeaderMarker(const QString& trimmedLine);
// The line is furniture wherever it stands (capo and tuning lines, page
// numbers, copyright, links).
bool isInlineFurniture(const QString& line);
// Where the chart begins: the first '[Verse 1]' style label, else the first
// chord line standing over a line that is neither a chord line nor a header
// marker; none otherwise.
std::optional<qsizetype> chartStart(const QStringList& lines);
// The line after a leading run of header markers (at most two other lines
// in a row between them, within the first 40 non-blank lines); 0 when none.
qsizetype fallbackHeaderEnd(const QStringList& lines);

}  // namespace qv
