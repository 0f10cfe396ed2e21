// The sign-in tiles: their choices and keys, their layouts, their colours
// on light and dark themes, and the terms line's runs and links.

#include "ui/sign_in_provider_tiles.h"
#include "config/env_config.h"
#include "core/build_env.h"
#include "fakes/fake_url_launcher.h"
#include "keyboard/keyboard_test_support.h"
#include "support/run_task.h"
#include "ui/controls_test_support.h"
#include "ui/launch_external_url.h"
#include "ui/provider_sign_in_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// Builds the block of sign-in tiles in a test window and checks how it is operated, laid out and
// coloured, and where its links lead. The fixture replaces the provider callbacks with ones that
// append a word to a shared log, so one comparison shows which callback ran, how often and in what
// order. A fake launcher stands in for the browser and records the addresses opened. The terms
// line is tested twice, as plain data from the function that makes its runs and as widgets that
// take the focus and keys.
const QString kSite = u"http://127.0.0.1:48123"_s;

class Tiles : public ControlWindow {
 protected:
  void SetUp() override {
    ControlWindow::SetUp();
    setUrlLauncher(&launcher);
  }
  // Takes the fake out again before the fixture that owns it is destroyed.
  void TearDown() override { setUrlLauncher(nullptr); }

  // Overwrites the callbacks and the site address whatever the test passed, and keeps the other
  // options. Calling it again adds a further block and points the outside field at the new one.
  SignInProviderTiles* tiles(SignInProviderTilesOptions options = {}) {
    options.beforeEach = [this] { log << u"before"_s; };
    options.onGoogle = [this] { log << u"google"_s; };
    options.onApple = [this] { log << u"apple"_s; };
    options.onEmail = [this] { log << u"email"_s; };
    options.siteBase = kSite;
    // A sibling of the block, not a child, so keys typed here must not reach the block's
    // shortcuts.
    outside = new QLineEdit;
    column->addWidget(outside);
    auto* made = new SignInProviderTiles(std::move(options));
    column->addWidget(made);
    column->addStretch(1);
    show(420, 240);
    return made;
  }

  QImage tilesShot(SignInProviderTiles* t) {
    QImage image(t->size(), QImage::Format_ARGB32_Premultiplied);
    // The page colour goes in first, so see-through parts of the block look as they do on the
    // page.
    image.fill(theme().pageBackground);
    t->render(&image);
    return image;
  }

  FakeUrlLauncher launcher;
  QStringList log;
  QLineEdit* outside = nullptr;
};

TEST_F(Tiles, GInsideTheBlockChoosesGoogleAndOutsideItDoesNothing) {
  SignInProviderTiles* t = tiles();
  // The key carries its text as well as its code, so that a text field can insert the letter.
  const Key g{Qt::Key_G, Qt::NoModifier, u"g"_s};
  outside->setFocus(Qt::TabFocusReason);
  press(outside, g);
  EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
  EXPECT_EQ(outside->text(), u"g"_s) << "the field outside keeps its letter";

  t->appleTile()->setFocus(Qt::TabFocusReason);
  // The focus is on Apple's tile, yet the letter decides: G chooses Google.
  press(t->appleTile(), g);
  EXPECT_EQ(log, (QStringList{u"before"_s, u"google"_s}));

  log.clear();
  QWidget* link = t->termsLine()->firstLink();
  ASSERT_NE(link, nullptr);
  link->setFocus(Qt::TabFocusReason);
  press(link, g);
  EXPECT_EQ(log, (QStringList{u"before"_s, u"google"_s})) << "a terms link counts as inside";
}

TEST_F(Tiles, BeforeEachRunsExactlyOnceBeforeTheProviderForAClickEnterAndTheKey) {
  SignInProviderTiles* t = tiles();
  struct Case {
    ProviderSignInButton* tile;
    Key key;
    QString provider;
  };
  // A and M come with Shift and in upper case, so the shortcuts must accept a shifted letter as
  // well as the plain g.
  const Case cases[] = {
      {t->googleTile(), {Qt::Key_G, Qt::NoModifier, u"g"_s}, u"google"_s},
      {t->appleTile(), {Qt::Key_A, Qt::ShiftModifier, u"A"_s}, u"apple"_s},
      {t->emailTile(), {Qt::Key_M, Qt::ShiftModifier, u"M"_s}, u"email"_s},
  };
  // Joined with the provider's word this gives, for example, before and google. An exact
  // comparison catches a second call as well as a wrong order.
  const QStringList once{u"before"_s};
  for (const Case& c : cases) {
    log.clear();
    QTest::mouseClick(c.tile, Qt::LeftButton, Qt::NoModifier, c.tile->rect().center());
    EXPECT_EQ(log, once + QStringList{c.provider}) << "click " << c.provider.toStdString();
    log.clear();
    c.tile->setFocus(Qt::TabFocusReason);
    press(c.tile, kEnter);
    EXPECT_EQ(log, once + QStringList{c.provider}) << "Enter " << c.provider.toStdString();
    log.clear();
    // The letter is always sent to Google's tile, so A and M have to work away from the tile they
    // choose.
    press(t->googleTile(), c.key);
    EXPECT_EQ(log, once + QStringList{c.provider}) << "key " << c.provider.toStdString();
  }
}

TEST_F(Tiles, TheStackedLayoutBeginsWithTheTilesWithoutAHeadingAndSixBelowOne) {
  SignInProviderTiles* bare = tiles();
  const QWidget* row = bare->googleTile()->parentWidget();
  EXPECT_EQ(row->mapTo(bare, QPoint(0, 0)).y(), 0) << "no leading gap";
  // A width that does not divide by three leaves a pixel over: 100 pixels make 33, 33 and 34.
  EXPECT_LE(std::abs(bare->googleTile()->width() - bare->appleTile()->width()), 1) << "equal shares";
  EXPECT_LE(std::abs(bare->emailTile()->width() - bare->appleTile()->width()), 1);
  // QRect::right() is the last pixel inside, one less than x plus width. A tile at 0 that is 100
  // wide ends at 99, so a neighbour at 108 gives 108 - 99 - 1 = 8.
  EXPECT_EQ(bare->appleTile()->x() - bare->googleTile()->geometry().right() - 1, 8);
  const int termsTop = bare->termsLine()->mapTo(bare, QPoint(0, 0)).y();
  // The gap runs from the row's lower edge, its top plus its height, to the top of the terms.
  EXPECT_EQ(termsTop - (row->mapTo(bare, QPoint(0, 0)).y() + row->height()), 6);

  auto* heading = new QLabel(u"Sign in to back up your bands"_s);
  SignInProviderTilesOptions options;
  options.heading = heading;
  SignInProviderTiles* headed = tiles(std::move(options));
  const QWidget* headedRow = headed->googleTile()->parentWidget();
  // The same gap of 6 follows the heading, so a heading 20 high puts the row at 26.
  EXPECT_EQ(headedRow->mapTo(headed, QPoint(0, 0)).y(), heading->height() + 6);
}

TEST_F(Tiles, WithoutTheDataLineTheRunsBeginBySigningInAndTheFirstLinkIsTerms) {
  const std::vector<UrlTextPart> plain = termsAgreementParts(false, kSite);
  // Stops the test here if there are too few runs, because the next lines index into them.
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(plain[0].text, u"By "_s);
  EXPECT_EQ(plain[1].text, u"signing in"_s);
  EXPECT_EQ(plain[2].text, u" you agree to the "_s);
  // Runs without a link id are plain words, so this skips the opening phrase and shows that
  // nothing before Terms is a link.
  const auto firstLink = std::find_if(plain.begin(), plain.end(), [](const UrlTextPart& p) { return p.linkId; });
  ASSERT_NE(firstLink, plain.end());
  EXPECT_EQ(firstLink->text, u"Terms"_s);
  EXPECT_EQ(*firstLink->linkId, u"terms-service"_s);

  QString sentence;
  // Joining the runs shows a missing or doubled space between two of them, which checking them one
  // at a time could hide.
  for (const UrlTextPart& p : termsAgreementParts(true, kSite)) sentence += p.text;
  EXPECT_EQ(sentence,
            u"Your songs stay on this device, with an encrypted backup only you can read. By signing in you "
            u"agree to the Terms and Privacy Policy."_s);
}

TEST_F(Tiles, TheLinksLeadToTheConfiguredSiteWithTheirTooltips) {
  struct Expected {
    QString id;
    QString url;
    QString tooltip;
  };
  // The addresses end in a slash, but the tooltip of the data link shows its address without one.
  const std::vector<Expected> expected{
      {u"terms-your-data"_s, kSite + u"/your-data/"_s, u"Opens "_s + kSite + u"/your-data in your browser"_s},
      {u"terms-service"_s, kSite + u"/terms/"_s, u"Terms of Service"_s},
      {u"terms-privacy"_s, kSite + u"/privacy/"_s, u"Privacy Policy"_s},
  };
  std::vector<Expected> links;
  for (const UrlTextPart& p : termsAgreementParts(true, kSite)) {
    if (p.linkId) links.push_back({*p.linkId, p.url, p.tooltip});
  }
  // The sizes must agree before the loop, which compares by position and therefore checks the
  // order of the links too.
  ASSERT_EQ(links.size(), expected.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].id, expected[i].id);
    EXPECT_EQ(links[i].url, expected[i].url);
    EXPECT_EQ(links[i].tooltip, expected[i].tooltip);
  }

  // Enter on the focused link opens it in the browser.
  SignInProviderTilesOptions options;
  options.showDataLine = true;
  SignInProviderTiles* t = tiles(std::move(options));
  // A link is a piece of the paragraph, so a separate widget takes the focus and the keys for it.
  QWidget* terms = t->termsLine()->paragraph()->focusProxyOf(u"terms-service"_s);
  ASSERT_NE(terms, nullptr);
  terms->setFocus(Qt::TabFocusReason);
  press(terms, kEnter);
  // The launch may come after the key press returns, so wait until the fake has recorded it.
  pumpUntil([&] { return !launcher.opened.isEmpty(); });
  EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(kSite + u"/terms/"_s)}));
}

TEST_F(Tiles, TheSiteBaseIsEachEnvironmentsWebSiteWithoutATrailingSlash) {
  EXPECT_EQ(termsSiteBase(), EnvConfig::addressesOf(buildEnv()).webSiteUrl);
  // Checks all three environments, whichever one this build uses. The paths begin with a slash, so
  // a site ending in one would give a double slash before terms.
  for (const Env env : {Env::Dev, Env::Stg, Env::Prod}) {
    const QString site = EnvConfig::addressesOf(env).webSiteUrl;
    EXPECT_TRUE(site.startsWith(u"https://"_s)) << envName(env).toStdString() << ": " << site.toStdString();
    EXPECT_FALSE(site.endsWith(u'/')) << envName(env).toStdString();
  }
}

TEST_F(Tiles, BuiltUnderAThemeTheTilesAreColouredBeforeTheyShow) {
  SignInProviderTilesOptions options;
  options.siteBase = kSite;
  // Never shown, so the colours must come from construction under the themed parent and not from a
  // show or paint event.
  SignInProviderTiles made(std::move(options), window.get());
  EXPECT_EQ(made.emailTile()->colors().background, theme().scheme.primary);
}

TEST_F(Tiles, TabGoesThroughTheTilesThenAControlPlacedBetweenThenTheLinks) {
  SignInProviderTiles* t = tiles();
  auto* box = new QLineEdit(t);
  box->setObjectName(u"consent"_s);
  box->show();
  // Being a child of the block is not enough. This call gives the field its place between the last
  // tile and the first link.
  t->placeBetweenTilesAndTerms(box);
  t->googleTile()->setFocus(Qt::TabFocusReason);
  QStringList visited;
  for (int i = 0; i < 5; ++i) {
    // Each Tab goes to the widget that has the focus by then. Google's tile is where the walk
    // starts, so it is not in the visited list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, (QStringList{u"sign-in-apple"_s, u"sign-in-email"_s, u"consent"_s, u"terms-service"_s,
                                  u"terms-privacy"_s}));
}

TEST_F(Tiles, LightAndDarkThemesColourTheTilesAsTheBrandsAsk) {
  struct Case {
    AppThemeChoice theme;
    const char16_t* name;
  };
  for (const Case& c : {Case{AppThemeChoice::acoustic, u"light"}, Case{AppThemeChoice::backstage, u"dark"}}) {
    // The window is rebuilt under the new theme before the tiles are made, so they take their
    // colours from it.
    build(c.theme);
    log.clear();
    SignInProviderTiles* t = tiles();
    const bool dark = theme().isDark();
    const ProviderButtonColors google = t->googleTile()->colors();
    EXPECT_EQ(google.background, dark ? QColor(0x13, 0x13, 0x14) : QColor(Qt::white));
    EXPECT_EQ(google.foreground, dark ? QColor(Qt::white) : QColor(0x1F, 0x1F, 0x1F));
    EXPECT_EQ(google.border, dark ? QColor(0x8E, 0x91, 0x8F) : QColor(0x74, 0x77, 0x75));
    // No ring colour of its own, so the button falls back to the theme's primary.
    EXPECT_EQ(google.focusRing, std::nullopt);
    const ProviderButtonColors apple = t->appleTile()->colors();
    EXPECT_EQ(apple.background, QColor(Qt::white));
    EXPECT_EQ(apple.foreground, QColor(Qt::black));
    // The tile is white on both themes. It has a border on the light one and none on the dark one,
    // so the outline is 1 and 0 wide without focus.
    EXPECT_EQ(apple.border, dark ? std::nullopt : std::optional<QColor>(theme().scheme.outlineVariant));
    EXPECT_EQ(t->appleTile()->outlineWidth(), dark ? 0 : 1);
    const ProviderButtonColors email = t->emailTile()->colors();
    EXPECT_EQ(email.background, theme().scheme.primary);
    EXPECT_EQ(email.foreground, theme().scheme.onPrimary);
    EXPECT_EQ(email.border, std::nullopt);
    // This tile is filled with the primary colour, so the fallback ring in the same colour would
    // not be seen against it.
    EXPECT_EQ(email.focusRing, theme().scheme.onPrimary);

    const QString name = QString::fromUtf16(c.name);
    writeTestImage(tilesShot(t), u"sign_in", u"tiles_unfocused_"_s + name);
    for (ProviderSignInButton* tile : {t->googleTile(), t->appleTile(), t->emailTile()}) {
      tile->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      EXPECT_TRUE(tile->showsFocusRing());
      // The object name keeps the pictures apart, as in tiles_sign-in-apple_focused_dark.
      writeTestImage(tilesShot(t), u"sign_in", u"tiles_"_s + tile->objectName() + u"_focused_"_s + name);
    }
  }
}

TEST_F(Tiles, TheSideBySideLayoutPutsTheTermsBesideTheTilesAndKeepsTheTilesFirstInTabOrder) {
  SignInProviderTilesOptions options;
  options.sideBySide = true;
  options.showDataLine = true;
  options.heading = new QLabel(u"Sign in"_s);
  SignInProviderTiles* t = tiles(std::move(options));
  const QWidget* row = t->googleTile()->parentWidget();
  // The larger x means the tiles stand to the right of the terms.
  EXPECT_GT(row->mapTo(t, QPoint(0, 0)).x(), t->termsLine()->mapTo(t, QPoint(0, 0)).x());
  writeTestImage(tilesShot(t), u"sign_in", u"tiles_side_by_side");
  t->emailTile()->setFocus(Qt::TabFocusReason);
  // The terms come first from left to right, but Tab from the last tile still leads to them. The
  // data line's link is the first one there.
  QTest::keyClick(t->emailTile(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), u"terms-your-data"_s);
}

}  // namespace
}  // namespace qv::test
