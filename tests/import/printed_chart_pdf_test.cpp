#include "chordpro/chordpro_parser.h"
#include "import/pdf_import.h"
#include "pdf/pdf_engine.h"
#include "print/chart_sheet.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A chart printed by this application (monospaced body under a title band in
// other fonts) reads back as the chart's own lines.
TEST(PrintedChartPdf, ReadsBackLineForLine_ChordsAtTheirColumns) {
  const QString chart = "{title: Road Song}\n[G]Walking [C]down the [D]road again\n[Am]Singing [F]all the way home\n";
  const PrintDocument printed = test::runTask(
      buildChartSheet({parseChordPro(chart), "Road Song", QString("The Band"), QString("G"), 96, 0, 0}, {}));
  PdfEngine engine;
  const QStringList lines = test::runTask(extractPdfText(engine, printed.bytes)).text.split(u'\n');
  ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
  EXPECT_TRUE(lines[0].startsWith("Road Song The Band ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(" Key G · 96 bpm")) << lines[0].toStdString();
  EXPECT_EQ(lines.mid(1), (QStringList{"G       C        D", "Walking down the road again", "Am      F",
                                       "Singing all the way home"}));
}

}  // namespace
}  // namespace qv
