/*
 * Checks the licence entries of the bundled fonts in the shared LicenseRegistry: first with a
 * recording reader, to see when and in which order the texts are read, then with the real texts.
 */
#include "main/startup/font_licenses.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(FontLicenses, SixEntriesInOrderReadOnlyWhenAskedFor) {
  QStringList read;
  registerBundledFontLicense([&read](const QString& asset) {
    read << asset;
    return u"text of "_s + asset;
  });
  EXPECT_TRUE(read.isEmpty());  // nothing is read at registration

  const QStringList order = {u"assets/fonts/OFL.txt"_s,
                             u"assets/fonts/AtkinsonHyperlegible-OFL.txt"_s,
                             u"assets/fonts/Bitter-OFL.txt"_s,
                             u"assets/fonts/NotoEmoji-OFL.txt"_s,
                             u"assets/fonts/NotoSansSymbols-OFL.txt"_s,
                             u"assets/fonts/NotoMusic-OFL.txt"_s};
  QStringList texts;
  auto all = LicenseRegistry::instance().licenses();
  // Walking the entries is what triggers the reads; each step asks the reader for the next asset
  // in the order above.
  for (const LicenseEntry& entry : all) {
    texts << entry.text;
    EXPECT_FALSE(entry.packages.isEmpty());
  }
  EXPECT_EQ(read, order);
  ASSERT_EQ(texts.size(), 6);
  EXPECT_EQ(texts.first(), u"text of assets/fonts/OFL.txt"_s);

  read.clear();
  auto some = LicenseRegistry::instance().licenses();
  int taken = 0;
  for (const LicenseEntry& entry : some) {
    (void)entry;
    if (++taken == 2) break;  // the reader stops listening
  }
  // Stopping at the second entry leaves the other four texts unread, so a text is loaded as the
  // loop reaches it and not in one batch.
  EXPECT_EQ(read, order.mid(0, 2));
}

TEST(FontLicenses, TheBundledTextsAreEachFontsOwnLicence) {
  registerBundledFontLicense();
  const QStringList fonts = {u"JetBrains Mono"_s, u"Atkinson Hyperlegible"_s, u"Bitter"_s,
                             u"Noto Emoji"_s,     u"Noto Sans Symbols"_s,     u"Noto Music"_s};
  QStringList packages;
  auto all = LicenseRegistry::instance().licenses();
  for (const LicenseEntry& entry : all) {
    packages << entry.packages;
    EXPECT_TRUE(entry.text.startsWith(u"Copyright "_s)) << entry.text.left(80).toStdString();
    EXPECT_TRUE(entry.text.contains(u"SIL OPEN FONT LICENSE Version 1.1"_s));
  }
  // The match is exact, so entries left over from an earlier registration in the same process
  // would fail it.
  EXPECT_EQ(packages, fonts);
}
