/*
 * Checks how the print page settings are read from and written to the settings table, and how a
 * region code picks the default paper. A load combines the stored names with a region that the
 * test supplies: a stored paper wins, and the region is used only without one. Saves are checked
 * twice, as raw text in the table and through a new load.
 */
#include "settings/print_page_settings.h"
#include "settings_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class PrintPageSettingsTest : public SettingsStoresTest {
 protected:
  // The region is passed as a function that returns the given value, so the result does not depend
  // on the locale of the machine. Each call loads from the table again.
  PrintPageSettings loadIn(std::optional<QString> region) {
    return runTask(PrintPageSettings::load(settings(), [region] { return region; }));
  }
};

}  // namespace

TEST_F(PrintPageSettingsTest, AnEmptyTableTakesThePaperFromTheRegion) {
  const PrintPageSettings us = loadIn(u"us"_s);
  EXPECT_EQ(us, (PrintPageSettings{PrintPaper::letter, PrintMargins::standard, PrintColumns::one,
                                   PrintLineSpacing::compact}));
  EXPECT_EQ(loadIn(std::nullopt).paper, PrintPaper::a4);
  EXPECT_EQ(loadIn(u""_s).paper, PrintPaper::a4);
}

// The stored a4 wins although the region US alone would give letter. The unknown "three" and
// "Relaxed" fall back to one column and compact spacing, and loading leaves the stored text as it
// was.
TEST_F(PrintPageSettingsTest, StoredNamesWinAndUnknownOnesGiveDefaults) {
  storeSetting(u"print_paper"_s, u"a4"_s);
  storeSetting(u"print_margins"_s, u"narrow"_s);
  storeSetting(u"print_columns"_s, u"three"_s);
  storeSetting(u"print_line_spacing"_s, u"Relaxed"_s);
  EXPECT_EQ(loadIn(u"US"_s),
            (PrintPageSettings{PrintPaper::a4, PrintMargins::narrow, PrintColumns::one, PrintLineSpacing::compact}));
  EXPECT_EQ(storedSetting(u"print_columns"_s), u"three"_s) << "not rewritten";
}

TEST_F(PrintPageSettingsTest, SavesStoreTheValueNames) {
  runTask(PrintPageSettings::savePaper(settings(), PrintPaper::letter));
  runTask(PrintPageSettings::saveMargins(settings(), PrintMargins::narrow));
  runTask(PrintPageSettings::saveColumns(settings(), PrintColumns::auto_));
  runTask(PrintPageSettings::saveLineSpacing(settings(), PrintLineSpacing::doubleSpaced));
  EXPECT_EQ(storedSetting(u"print_paper"_s), u"letter"_s);
  EXPECT_EQ(storedSetting(u"print_margins"_s), u"narrow"_s);
  EXPECT_EQ(storedSetting(u"print_columns"_s), u"auto"_s);
  EXPECT_EQ(storedSetting(u"print_line_spacing"_s), u"doubleSpaced"_s);
  // Region DE alone would give a4, so letter can only come from the saved row.
  EXPECT_EQ(loadIn(u"DE"_s), (PrintPageSettings{PrintPaper::letter, PrintMargins::narrow, PrintColumns::auto_,
                                                PrintLineSpacing::doubleSpaced}));
}

// Codes match in upper and lower case but only as a whole: "USA" gives a4 although it begins with
// "US".
TEST(PaperForRegionTest, LetterForTheFourteenAmericanRegionsOnly) {
  for (const char* code : {"US", "CA", "MX", "CL", "CO", "CR", "DO", "SV", "GT", "NI", "PA", "PH", "PR", "VE"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(paperForRegion(QString::fromLatin1(code)), PrintPaper::letter);
    EXPECT_EQ(paperForRegion(QString::fromLatin1(code).toLower()), PrintPaper::letter);
  }
  for (const char* code : {"GB", "DE", "USA", "XX"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(paperForRegion(QString::fromLatin1(code)), PrintPaper::a4);
  }
  EXPECT_EQ(paperForRegion(std::nullopt), PrintPaper::a4);
}
