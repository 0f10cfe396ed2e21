// The setlist charts sheet: loading from a fixture database, body sizes,
// packing, imported PDFs joined through libqpdf, and the failures of a
// build, read back as real PDFs.
#include "print/setlist_charts_sheet.h"

#include "art/song_scoped_file_store.h"
#include "chordpro/chordpro_parser.h"
#include "core/errors.h"
#include "fakes/library_fixture.h"
#include "print/pdf_fixtures.h"
#include "print/pdf_read_back.h"
#include "print/print_test_fonts.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <atomic>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Capo and shape shift keep their defaults, so the chords print as written; the key shows up in
// the line under the title.
SetlistChartPtr textChart(const QString& title, const QString& chordpro, const std::optional<QString>& key = u"G"_s) {
  auto chart = std::make_shared<SetlistChart>();
  chart->title = title;
  chart->artist = u"The Band"_s;
  chart->chart = parseChordPro(chordpro);
  chart->key = key;
  return chart;
}

// Setting `pdf` is what makes a chart an imported one. There is no artist, so the plain text lists
// it by its title alone.
SetlistChartPtr pdfChart(const QString& title, const QByteArray& bytes) {
  auto chart = std::make_shared<SetlistChart>();
  chart->title = title;
  chart->pdf = bytes;
  return chart;
}

// One verse whose number of lines sets how tall the chart gets. The default line ends in "alone",
// which the check on the end of the plain text relies on.
QString verses(int lines, const QString& line = u"[G]Blue moon, you [C]saw me standing alone"_s) {
  QString text = u"{start_of_verse}\n"_s;
  for (int i = 0; i < lines; ++i) text += line + u'\n';
  return text + u"{end_of_verse}\n"_s;
}

// Runs the task to its end on the calling thread; a failed build surfaces here as an exception,
// which `failureOf` turns into its message.
PrintDocument build(const std::vector<SetlistChartPtr>& charts, PrintChartOptions options = {},
                    const QString& title = u"Gig"_s, PrintPdfJoining joining = {}) {
  return test::runTask(buildSetlistChartsSheet(charts, options, title, joining));
}

// An empty result means that the build went through, so a test comparing with a message also
// notices a missing failure.
QString failureOf(const std::vector<SetlistChartPtr>& charts, PrintPdfJoining joining = {}) {
  try {
    build(charts, {}, u"Gig"_s, std::move(joining));
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return QString();
}

// Made once and shared by the tests, so that comparisons of bytes and page texts refer to the same
// file.
const QByteArray& threePages() {
  static const QByteArray bytes = test::qpdfWriterPdf(u"Imported"_s, 3);
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------- loading

class SetlistChartsLoadTest : public test::LibraryFixture {
 protected:
  // The repositories work on the fixture's database, so they are made after the base has set it up
  // and released before the base takes it down.
  void SetUp() override {
    LibraryFixture::SetUp();
    repositories = std::make_unique<DriftRepositories>(db());
  }
  void TearDown() override {
    repositories.reset();
    LibraryFixture::TearDown();
  }
  // The `pdf` flag only marks the song as having a PDF chart. The chart's row and file come from
  // `addPdf`, which lets a test have the mark without the file.
  void addSong(const QString& id, const QString& body, bool deleted = false, bool pdf = false) {
    exec(
        u"INSERT INTO songs (id, band_id, title, artist, chordpro_body, chart_is_pdf, deleted, updated_at, "
        u"updated_by) VALUES (?, ?, ?, 'Artist', ?, ?, ?, 1, 'me')"_s,
        {id, test::kLocalBand, u"Title "_s + id, body, pdf ? 1 : 0, deleted ? 1 : 0}, {u"songs"_s});
  }
  // Without `file` the row exists but nothing lies on disk. The stored size of 1 does not match
  // the bytes written, so no test here can rely on it.
  void addPdf(const QString& id, const std::optional<QByteArray>& file) {
    exec(u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'a.pdf', 1, 1)"_s, {id},
         {u"pdf_charts"_s});
    if (!file) return;
    const QString dir = test::runTask(SongScopedFileStore::directory()) + u"/pdf_charts"_s;
    QDir().mkpath(dir);
    QFile out(dir + u'/' + id + u".pdf"_s);
    // A failed assertion leaves only this helper, not the calling test, which would go on without
    // the file.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*file);
  }
  // Numbers the entries in the order of the calls. Inside a braced list calls run from left to
  // right, so the positions follow the order in which the entries are written.
  SetlistEntry entry(const QString& id) { return SetlistEntry{id, order++, {}, {}, {}}; }

  std::unique_ptr<DriftRepositories> repositories;
  qint64 order = 0;
};

TEST_F(SetlistChartsLoadTest, KeepsPrintableChartsInOrderAndReadsEachPdfOnce) {
  addSong(u"s1"_s, u"[G]One\n"_s);
  addSong(u"s2"_s, u"[G]Two\n"_s, true);
  addSong(u"s3"_s, QString(), false, true);
  addPdf(u"s3"_s, threePages());
  addSong(u"s4"_s, u"[G]Four\n"_s, false, true);
  addPdf(u"s4"_s, std::nullopt);
  addSong(u"s5"_s, u"  \n"_s);
  const QList<SetlistEntry> entries{SetlistEntry::breakEntry(u"Set 1"_s, 0),
                                    entry(u"s1"_s),
                                    entry(u"s2"_s),
                                    entry(u"s3"_s),
                                    entry(u"s4"_s),
                                    entry(u"s5"_s),
                                    entry(u"s1"_s),
                                    entry(u"s3"_s),
                                    entry(u"missing"_s)};
  // Four of the nine entries remain: s1, s3, s1, s3. Dropped are the break, the deleted s2, s4
  // whose PDF has no file although it has a text body, s5 with nothing but blanks, and the id
  // without a song.
  const auto charts = test::runTask(loadSetlistCharts(*repositories, entries));
  ASSERT_EQ(charts.size(), 4u);
  EXPECT_EQ(charts[0]->title, u"Title s1"_s);
  EXPECT_FALSE(charts[0]->isPdf());
  EXPECT_EQ(charts[1]->title, u"Title s3"_s);
  ASSERT_TRUE(charts[1]->isPdf());
  EXPECT_EQ(*charts[1]->pdf, threePages());
  EXPECT_EQ(charts[1]->capo, 0);
  EXPECT_EQ(charts[1]->shapeShift, 0);
  EXPECT_EQ(charts[2]->title, u"Title s1"_s);
  EXPECT_NE(charts[0], charts[2]) << "one song listed twice gives two charts";
  // Copies of a QByteArray share one buffer, so equal data pointers mean one read; a second read
  // would have filled a buffer of its own.
  EXPECT_EQ(charts[3]->pdf->constData(), charts[1]->pdf->constData()) << "the file was read once";
  EXPECT_TRUE(setlistChartsHaveText(charts));
  EXPECT_FALSE(setlistChartsHaveText({charts[1]}));
  EXPECT_EQ(count(u"songs"_s), 5) << "nothing is written";
}

TEST(SetlistTextChart, AppliesTheEntrysKeyCapoAndTempoOverrides) {
  Song song;
  song.title = u"Blue Moon"_s;
  song.songKey = u"G"_s;
  song.tempo = 96;
  song.chordproBody = u"{capo: 1}\n[G]Blue [C]moon\n"_s;
  // Gives the chords of the first row that pairs chords with words, after the chart's shape shift.
  // `simplified` folds the blanks that align chords over syllables, so only their names and order
  // are compared.
  const auto chordsOf = [](const SetlistChart& chart) {
    ChartSheetRowOptions options;
    options.shapeShift = chart.shapeShift;
    for (const auto& row : buildChartSheetRows(chart.chart, options)) {
      if (row.kind == ChartSheetKind::pair && row.chords) return row.chords->simplified();
    }
    return QString();
  };

  // From G to A is two semitones up, so G and C become A and D. The capo override equals the
  // chart's own capo of 1 and so shifts no shapes, and the missing tempo leaves the song's 96.
  SetlistEntry up{u"id"_s, 0, u"A"_s, std::nullopt, std::nullopt};
  up.capoOverride = 1;
  const auto raised = setlistTextChart(song, up);
  EXPECT_EQ(raised->key, u"A"_s);
  EXPECT_EQ(chordsOf(*raised), u"A D"_s);
  EXPECT_EQ(chartSheetMeta(raised->capo, raised->key, raised->tempo), u"Key A · 96 bpm · Capo 1"_s);

  // A key of nothing but blanks counts as no override.
  const auto blank = setlistTextChart(song, {u"id"_s, 0, u"   "_s, std::nullopt, std::nullopt});
  EXPECT_EQ(blank->key, u"G"_s);
  EXPECT_EQ(chordsOf(*blank), u"G C"_s);

  // The chart is written for capo 1, so capo 3 lowers the shapes by 3 - 1 = 2 while the key stays.
  const auto capo = setlistTextChart(song, {u"id"_s, 0, std::nullopt, 100, 3});
  EXPECT_EQ(capo->capo, 3);
  EXPECT_EQ(capo->shapeShift, 2);
  EXPECT_EQ(capo->tempo, 100);
  // A copy with another chart but the same shift of 2: a written A is then played as a G shape.
  auto shapes = *capo;
  shapes.chart = parseChordPro(u"[A]La\n"_s);
  EXPECT_EQ(chordsOf(shapes), u"G"_s) << "shapes drop by the shift";
}

// ---------------------------------------------------------------- layout

TEST(SetlistChartsSheet, ALoneTextChartInColumnsIsTheSingleChartSheet) {
  const auto chart = textChart(u"Blue Moon"_s, verses(70));
  // Automatic and two columns have to take the same path as a single chart. Page texts are
  // compared instead of bytes, since PDF files can carry creation times that differ between two
  // builds.
  for (const int columns : {0, 2}) {
    SCOPED_TRACE(columns);
    PrintChartOptions options;
    options.columns = columns;
    const auto sheet = build({chart}, options);
    const auto single = test::runTask(
        buildChartSheet({chart->chart, chart->title, chart->artist, chart->key, std::nullopt, 0, 0}, options));
    EXPECT_EQ(sheet.pageCount, single.pageCount);
    EXPECT_EQ(test::readBack(sheet.bytes).pageTexts, test::readBack(single.bytes).pageTexts);
    EXPECT_EQ(sheet.text, single.text);
    EXPECT_EQ(sheet.minBodySize, single.minBodySize);
    EXPECT_EQ(sheet.maxBodySize, single.maxBodySize);
  }
  // The same holds for the default options, checked here by size and page count alone.
  const auto one = build({chart});
  const auto single =
      test::runTask(buildChartSheet({chart->chart, chart->title, chart->artist, chart->key, std::nullopt, 0, 0}, {}));
  EXPECT_EQ(one.minBodySize, single.minBodySize);
  EXPECT_EQ(one.pageCount, single.pageCount);
}

TEST(SetlistChartsSheet, ShortChartsSharePagesAndATallChartGetsPagesOfItsOwn) {
  const auto fonts = test::fixedPrintFonts();
  // Builds a chart's rows at size 12 with a title band as wide as a Letter page's content, without
  // going through a whole build, so the packing can be checked by exact heights.
  const auto rowsOf = [&](const QString& title, int lines) {
    const auto chart = textChart(title, verses(lines));
    auto band = std::make_shared<const ChartTitleBand>(std::nullopt, printMeasurementContext(), fonts, QString(), title,
                                                       12, 554.4);
    return std::make_shared<const SetlistChartRows>(
        SetlistChartRows{chart, buildChartSheetRows(chart->chart, {}), 12, band});
  };
  const auto a = rowsOf(u"A"_s, 3);
  const auto b = rowsOf(u"B"_s, 3);
  const auto c = rowsOf(u"C"_s, 3);
  // A Letter page is 792 points high; the margins take 57.6 and a further 0.5 is held back.
  const double usable = 792 - 57.6 - 0.5;
  const auto shared = paginateSetlistCharts({a, b, c}, usable);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0].size(), 3u);
  // The three fit exactly when the gaps are counted: not with a hair less.
  const double exact = a->height() + b->height() + c->height() + 2 * 12 * 1.16;
  EXPECT_EQ(paginateSetlistCharts({a, b, c}, exact).size(), 1u);
  // Three charts have two gaps of 12 × 1.16 = 13.92 between them. With 0.01 less room the third
  // chart moves to a second page.
  EXPECT_EQ(paginateSetlistCharts({a, b, c}, exact - 0.01).size(), 2u);

  const auto tall = rowsOf(u"Tall"_s, 60);
  const auto pages = paginateSetlistCharts({a, tall, b}, usable);
  // The tall chart neither starts below A nor shares its last page with B: A takes one page, the
  // tall chart three and B one.
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[0].size(), 1u);
  // Only the first fragment of a split chart is marked `first`; the ones that continue it are not.
  EXPECT_TRUE(pages[1][0].first);
  EXPECT_EQ(pages[1][0].rows, tall);
  EXPECT_FALSE(pages[2][0].first);
  EXPECT_FALSE(pages[3][0].first);
  EXPECT_EQ(pages[4].size(), 1u);
  EXPECT_EQ(pages[4][0].rows, b);
  for (const auto& page : pages) {
    double height = 0;
    for (const auto& fragment : page) height += fragment.height();
    EXPECT_LE(height, usable + 1e-7);
  }

  const auto entries = setlistColumnEntries({a, b});
  ASSERT_GE(entries.size(), 3u);
  EXPECT_FALSE(entries[0].payload.gap) << "no gap before the first chart";
  EXPECT_FALSE(entries[0].payload.row);
  EXPECT_EQ(entries[0].level, 0) << "the title band keeps its chart together";
  EXPECT_FALSE(entries[0].allowsBreakAfter);
  // The gap is an entry of its own between the two charts, and droppable, so it need not take up
  // room where a column breaks.
  const auto gap = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.payload.gap; });
  ASSERT_NE(gap, entries.end());
  EXPECT_TRUE(gap->droppable);
  EXPECT_NEAR(gap->height, 12 * 1.16, 1e-9);
  EXPECT_TRUE(paginateSetlistColumns({}, usable).empty());
}

TEST(SetlistChartsSheet, OneBodySizeServesEveryChartThatCanFitAPage) {
  // Each chart's height at a size; the page is 100 high.
  struct Case {
    std::vector<std::vector<double>> heights;  // at 12, 11, 10, 9
    double size;
  };
  const auto fonts = test::fixedPrintFonts();
  // With a page of 100: both charts fit at 12; the second fits first at 10 with 95; a chart still
  // 200 high at 9 can never fit and has no say, so 12 stays; if no chart can fit, the size is 10;
  // and 99 fits only at 9.
  for (const auto& c :
       {Case{{{50, 45, 40, 35}, {60, 55, 50, 45}}, 12}, Case{{{50, 45, 40, 35}, {130, 110, 95, 90}}, 10},
        Case{{{50, 45, 40, 35}, {500, 400, 300, 200}}, 12}, Case{{{500, 400, 300, 200}}, 10},
        Case{{{130, 120, 110, 99}}, 9}}) {
    std::vector<SetlistChartPtr> charts;
    // The keys are plain pointers, valid because `charts` holds the owning ones for as long as the
    // table is used.
    std::map<const SetlistChart*, std::vector<double>> table;
    for (const auto& heights : c.heights) {
      charts.push_back(textChart(u"X"_s, u"[G]x\n"_s));
      table[charts.back().get()] = heights;
    }
    const auto rowsAt = [&](const SetlistChartPtr& chart, double size) {
      // The heights are listed from 12 downwards, so size 10 reads index 2; only whole sizes from
      // 12 to 9 have an entry. The band is laid out at 12 for every size, so the blank rows alone
      // make up the difference, rounded to the nearest whole row.
      const double height = table.at(chart.get())[size_t(12 - size)];
      auto band = std::make_shared<const ChartTitleBand>(std::nullopt, printMeasurementContext(), fonts, QString(),
                                                         u"X"_s, 12, 554.4);
      // A blank row at 12 is 0.6 × 12 high: pad the band up to the height.
      std::vector<ChartSheetItem> rows(size_t((height - band->height()) / (0.6 * size) + 0.5), ChartSheetItem::blank());
      return std::make_shared<const SetlistChartRows>(SetlistChartRows{chart, rows, size, band});
    };
    const double usable = 100 + 1e-6;
    EXPECT_EQ(setlistDocumentBodySize(charts, usable, rowsAt), c.size);
  }

  const auto chart = textChart(u"A"_s, verses(3));
  const auto other = textChart(u"B"_s, verses(3));
  // A requested size is held between 9 and 20 and then used for both charts, so the smallest and
  // largest size agree.
  for (const auto& [requested, used] : std::vector<std::pair<double, double>>{{30, 20}, {5, 9}}) {
    PrintChartOptions options;
    options.bodySize = requested;
    const auto document = build({chart, other}, options);
    EXPECT_EQ(document.minBodySize, used);
    EXPECT_EQ(document.maxBodySize, used);
  }
  // Without a text chart no body size was chosen, so both stay empty instead of naming a default.
  const auto pdfOnly = build({pdfChart(u"P"_s, threePages())});
  EXPECT_EQ(pdfOnly.pageCount, 3);
  EXPECT_FALSE(pdfOnly.minBodySize);
  EXPECT_FALSE(pdfOnly.maxBodySize);
}

TEST(SetlistChartsSheet, ImportedPagesArriveUnchangedAndFootersCountThem) {
  const auto a = textChart(u"Song A"_s, verses(4));
  const auto b = textChart(u"Song B"_s, verses(4));
  const auto p = pdfChart(u"Imported"_s, threePages());
  const auto document = build({a, p, b});
  // One page for A, three imported ones and one for B. Without the import between them A and B
  // share a page, as the last build of this test shows.
  ASSERT_EQ(document.pageCount, 5);
  const auto back = test::readBack(document.bytes);
  ASSERT_EQ(back.pageCount, 5);
  const auto imported = test::readBack(threePages());
  // Imported pages sit at indexes 1 to 3, with their own text and size and no footer drawn on
  // them, though the footers of the text pages count them.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.pageTexts[i + 1], imported.pageTexts[i]);
    EXPECT_EQ(back.pageSizes[size_t(i + 1)], imported.pageSizes[size_t(i)]);
    EXPECT_FALSE(back.pageTexts[i + 1].contains(u"Gig - "_s));
  }
  EXPECT_NEAR(back.pageSizes[2].width(), 419.5, 1) << "the A5 page keeps its size";
  EXPECT_TRUE(back.pageTexts[0].trimmed().endsWith(u"Gig - 1/5"_s));
  EXPECT_TRUE(back.pageTexts[4].trimmed().endsWith(u"Gig - 5/5"_s));
  test::writeTestImage(test::renderPage(document.bytes, 0, 144), u"print", u"setlist-charts-page-1");

  const auto text = *document.text;
  // Charts are parted by a line of 60 equals signs; the imported chart adds only its title, not
  // the words on its pages.
  const QString rule = u"\n"_s + QString(60, u'=') + u"\n"_s;
  EXPECT_TRUE(text.startsWith(u"Song A - The Band\nKey G\n\n"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(rule + u"Imported\n\n"_s + rule + u"Song B - The Band\nKey G\n\n"_s)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(u"alone\n\n"_s));

  // A document of one page gets no footer.
  const auto lone = build({a, b});
  EXPECT_EQ(lone.pageCount, 1);
  EXPECT_FALSE(test::readBack(lone.bytes).pageTexts[0].contains(u"Gig - "_s));
}

TEST(SetlistChartsSheet, AutomaticColumnsKeepOneColumnWhenTwoSaveNoPage) {
  // Sixty wide letters fit across the full page but not across half of it, so finding the line
  // whole in the page's text tells which layout was used.
  const QString wide = u"[G]"_s + QString(60, u'w') + u" end"_s;
  PrintChartOptions automatic;
  automatic.columns = 0;
  // Both charts fit on one page in a single column. A second column could save nothing and would
  // only cut the long line.
  const auto document = build({textChart(u"A"_s, verses(3, wide)), textChart(u"B"_s, verses(3))}, automatic);
  EXPECT_EQ(document.pageCount, 1);
  EXPECT_TRUE(test::readBack(document.bytes).pageTexts[0].contains(QString(60, u'w') + u" end"_s))
      << "the long line is not cut for a column";
  PrintChartOptions two = automatic;
  two.columns = 2;
  const auto columns = build({textChart(u"A"_s, verses(3, wide)), textChart(u"B"_s, verses(3))}, two);
  EXPECT_FALSE(test::readBack(columns.bytes).pageTexts[0].contains(QString(60, u'w') + u" end"_s));
  test::writeTestImage(test::renderPage(columns.bytes, 0, 144), u"print", u"setlist-charts-two-columns");
}

// ---------------------------------------------------------------- joining

TEST(MergeChartDocuments, JoinsPiecesOfEveryProducerInOrder) {
  const auto one = build({textChart(u"First"_s, verses(2))});
  const auto last = build({textChart(u"Last"_s, verses(2))});
  // The same pages in other forms: one piece keeps its objects in object streams, the other is
  // encrypted with an owner password but an empty user password, so it opens without asking for
  // one.
  const QByteArray objects = test::objectStreamPdf(one.bytes);
  const QByteArray owner = test::encryptedPdf(last.bytes, QString(), u"owner"_s);
  const auto merged = test::runTask(mergeChartDocuments(
      {one, {threePages(), 3, {}, {}, {}}, {objects, 1, {}, {}, {}}, {owner, 1, {}, {}, {}}, last}));
  // The pieces add 1 + 3 + 1 + 1 + 1 pages, so "First" returns at index 4 and "Last" stands at 5
  // and 6.
  EXPECT_EQ(merged.pageCount, 7);
  EXPECT_FALSE(merged.text);
  const auto back = test::readBack(merged.bytes);
  ASSERT_EQ(back.pageCount, 7);
  EXPECT_TRUE(back.pageTexts[0].contains(u"First"_s));
  EXPECT_TRUE(back.pageTexts[1].contains(u"Imported page 1"_s));
  EXPECT_TRUE(back.pageTexts[3].contains(u"Imported page 3"_s));
  EXPECT_TRUE(back.pageTexts[4].contains(u"First"_s));
  EXPECT_TRUE(back.pageTexts[5].contains(u"Last"_s));
  EXPECT_TRUE(back.pageTexts[6].contains(u"Last"_s));
  // Each PDF opened for joining has to be closed again by the time the task ends.
  EXPECT_EQ(printPdfLiveDocuments(), 0);

  const auto pdf = test::runTask(printDocumentOfPdf(threePages()));
  EXPECT_EQ(pdf.pageCount, 3);
  // A single PDF is passed on byte for byte, with only its pages counted.
  EXPECT_EQ(pdf.bytes, threePages());
  EXPECT_FALSE(pdf.text);
  EXPECT_FALSE(pdf.minBodySize);
  EXPECT_FALSE(pdf.maxBodySize);
}

TEST(SetlistChartsSheet, AnImportedPdfThatDoesNotOpenFailsTheWholeBuild) {
  EXPECT_EQ(failureOf({}), u"Nothing to print."_s);
  const auto a = textChart(u"Song A"_s, verses(2));
  const QByteArray good = threePages();
  // A file cut in half, bytes that are no PDF, and a file that needs a user password. Each has to
  // fail the build with the chart's file name in the message and leave no document open.
  for (const auto& bad :
       {good.left(good.size() / 2), QByteArray("not a pdf at all"), test::encryptedPdf(good, u"user"_s, u"owner"_s)}) {
    const QString message = failureOf({a, pdfChart(u"Broken"_s, bad)});
    EXPECT_TRUE(message.contains(u"Broken.pdf"_s)) << message.toStdString();
    EXPECT_EQ(printPdfLiveDocuments(), 0);
  }
  // Damage that can be repaired is no failure: one text page and three imported ones arrive.
  const auto repaired = build({a, pdfChart(u"Damaged"_s, test::damagedPdf(good))});
  EXPECT_EQ(repaired.pageCount, 4);
  EXPECT_EQ(printPdfLiveDocuments(), 0);
}

TEST(SetlistChartsSheet, AnOpenPastTheLimitFailsAndItsLateDocumentIsClosed) {
  // The opener runs on a worker while the test waits, so both flags are atomic. It holds them by
  // reference, which means the test must not return before the worker is done with them.
  std::atomic<bool> release = false;
  std::atomic<bool> finished = false;
  PrintPdfJoining joining;
  joining.openLimit = std::chrono::milliseconds(100);
  joining.opener = [&](const QByteArray& bytes, const QString& description) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto pdf = openPrintPdfWithQpdf(bytes, description);
    finished = true;
    return pdf;
  };
  const QString message = failureOf({textChart(u"A"_s, verses(2)), pdfChart(u"Slow"_s, threePages())}, joining);
  EXPECT_EQ(message, u"The PDF chart \"Slow\" did not open within 0.1 seconds."_s);
  // The opener is still waiting for `release` at this point, so no document has been opened yet.
  EXPECT_EQ(printPdfLiveDocuments(), 0);
  release = true;
  // `finished` is set before the opener returns its document, so it does not prove the closing;
  // the count has to drop to zero as well.
  test::pumpUntil([&] { return finished && printPdfLiveDocuments() == 0; });
  EXPECT_TRUE(finished);
  EXPECT_EQ(printPdfLiveDocuments(), 0) << "the late document is closed on its worker";
}
