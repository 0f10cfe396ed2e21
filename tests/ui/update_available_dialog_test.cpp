// The update-available dialog and the top-bar update indicator.
#include "ui/update_available_dialog.h"

#include "dialog_test_support.h"
#include "fakes/fake_download_site.h"
#include "fakes/fake_url_launcher.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "ui/chrome/app_top_bar.h"
#include "ui/dialog_route.h"
#include "ui/form_controls.h"
#include "ui/launch_external_url.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "updates/update_check_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

namespace qv {
namespace {

using test::runTask;

// Only compared, never visited: the fake launcher records what it is asked to open.
const QString kDownloadPage = QStringLiteral("https://quorvella.test/download/");

// Most tests follow one path: check() lets the controller learn of the new version, open() starts
// the dialog, draining events brings it on screen, and runTask waits for the dialog's task once a
// key or click has answered it.
class UpdateDialogTest : public test::DialogWindow {
 protected:
  void SetUp() override {
    DialogWindow::SetUp();
    // The controller is a single shared instance, so what one test learned would leak into the
    // next without a reset on both sides.
    UpdateCheckController::resetForTesting();
    setUrlLauncher(&launcher);
    messages = new MessageBarHost(window.get());
  }
  void TearDown() override {
    // The launcher is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture goes away.
    setUrlLauncher(nullptr);
    UpdateCheckController::resetForTesting();
  }
  // The controller knows 2.4.0 against 2.3.0, its dialog due unless
  // dismissed at 2.3.0 in `settings`.
  void check(const std::shared_ptr<InMemorySettingsRepository>& store) {
    site.publish(QStringLiteral("2.4.0"));
    // A reset makes each call act like a new launch, so a test can call check() twice with the
    // same settings and see what was remembered.
    UpdateCheckController::resetForTesting();
    runTask(UpdateCheckController::instance().checkOnce(
        QStringLiteral("2.3.0"), store,
        ManifestClient{.manifestUrl = site.baseUrl() + QStringLiteral("/latest.json")}));
  }
  // The caller has to keep the task: it stays unfinished while the dialog is open, and runTask
  // later waits for its end.
  QCoro::Task<> open() {
    return showUpdateAvailableDialog(home, QStringLiteral("2.3.0"), QStringLiteral("2.4.0"), settings, kDownloadPage);
  }
  // Null once the dialog has closed, which is how the tests see that it did. button() and box()
  // dereference it, so they need an open dialog.
  QvDialog* dialog() const { return window->findChild<QvDialog*>(QStringLiteral("update-available-dialog")); }
  QPushButton* button(const QString& text) const {
    for (QPushButton* b : dialog()->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
  }
  // The object name belongs to the whole row; the check box to click is inside it.
  QCheckBox* box() const {
    return dialog()->findChild<DenseCheckboxRow*>(QStringLiteral("update-dismiss-checkbox"))->checkBox();
  }

  test::FakeDownloadSite site;
  test::FakeUrlLauncher launcher;
  MessageBarHost* messages = nullptr;
  std::shared_ptr<InMemorySettingsRepository> settings = std::make_shared<InMemorySettingsRepository>();
};

TEST_F(UpdateDialogTest, ShowsTheVersionsTheBoxAndLaterThenDownload) {
  check(settings);
  QCoro::Task<> shown = open();
  test::drainEvents();
  // An ASSERT, since everything below dereferences the dialog.
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->spec().title, u"Update available");
  EXPECT_EQ(dialog()->spec().width, QvDialogWidth::form);
  EXPECT_EQ(widthOf(QvDialogWidth::form), 420);
  bool bodyFound = false;
  for (QLabel* label : dialog()->findChildren<QLabel*>()) {
    bodyFound = bodyFound || label->text() == u"Quorvella v2.4.0 is available - you have v2.3.0.";
  }
  EXPECT_TRUE(bodyFound);
  EXPECT_FALSE(box()->isChecked());
  const QLabel* boxLabel = dialog()->findChild<DenseCheckboxRow*>()->findChild<QLabel*>();
  // The label only has to contain the sentence.
  EXPECT_NE(boxLabel->text().indexOf(u"I understand, don't warn me on future launches"), -1);
  EXPECT_EQ(boxLabel->font().pixelSize(), themeOf(home).text.bodyMedium.font().pixelSize()) << "the medium body text";
  QPushButton* later = button(QStringLiteral("Later"));
  QPushButton* download = button(QStringLiteral("Download"));
  ASSERT_TRUE(later && download);
  // Each button's own x is relative to its parent, so both are mapped into the dialog before they
  // are compared.
  EXPECT_LT(later->mapTo(dialog(), QPoint()).x(), download->mapTo(dialog(), QPoint()).x());
  EXPECT_EQ(shortcutTooltipOf(later)->shortcut, u"Esc");
  test::writeTestImage(grab(), u"ui/updates", u"dialog_backstage");

  build(AppThemeChoice::warmUp);
  // build() has set up the window for the other theme, so the message bar host is made again on
  // the current one.
  messages = new MessageBarHost(window.get());
  QCoro::Task<> again = open();
  test::drainEvents();
  test::writeTestImage(grab(), u"ui/updates", u"dialog_warmup");
}

TEST_F(UpdateDialogTest, EnterOpensTheDownloadPageClosesAndWritesNoDismissal) {
  check(settings);
  QCoro::Task<> shown = open();
  test::drainEvents();
  // The key goes to whatever has the focus, so this also shows that the open dialog takes Enter
  // without a click first.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  runTask(std::move(shown));
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(kDownloadPage)});
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_FALSE(UpdateCheckController::instance().dialogPending());
  // Downloading is not a dismissal: with the box left unticked, no setting may be written.
  EXPECT_TRUE(settings->values().isEmpty());
}

TEST_F(UpdateDialogTest, TickedLaterSilencesTheNextLaunchButTheIndicatorStays) {
  check(settings);
  QCoro::Task<> shown = open();
  test::drainEvents();
  QTest::mouseClick(box(), Qt::LeftButton);
  EXPECT_TRUE(box()->isChecked());
  QTest::mouseClick(button(QStringLiteral("Later")), Qt::LeftButton);
  runTask(std::move(shown));
  // The stored value is the installed version 2.3.0, not the offered 2.4.0, so the dismissal is
  // tied to what the user is running.
  EXPECT_EQ(*settings->values().get(QStringLiteral("update_dismissed_at_version")), u"2.3.0");
  EXPECT_TRUE(launcher.opened.isEmpty());

  check(settings);  // the next launch, same installed version
  EXPECT_FALSE(UpdateCheckController::instance().dialogPending());
  // The dismissal silences the dialog only; the controller still knows the update, so a new
  // indicator has its button.
  UpdateIndicatorIcon indicator(kDownloadPage);
  ASSERT_NE(indicator.button(), nullptr);
}

TEST_F(UpdateDialogTest, EscAndAClickOutsideActAsLater) {
  // The box is ticked in both passes, so the single stored setting shows that each way of closing
  // took the same path as Later.
  for (const bool escape : {true, false}) {
    check(settings);
    QCoro::Task<> shown = open();
    test::drainEvents();
    QTest::mouseClick(box(), Qt::LeftButton);
    if (escape) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      // The route is clicked near its top left corner, away from the dialog.
      QTest::mouseClick(navigator->findChild<DialogRoute*>(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    runTask(std::move(shown));
    EXPECT_EQ(dialog(), nullptr) << escape;
    EXPECT_EQ(settings->values().size(), 1) << escape;
    // Fresh settings for the second pass. With the first pass's dismissal still stored, the size
    // check would hold even if nothing were written.
    settings = std::make_shared<InMemorySettingsRepository>();
  }
}

TEST_F(UpdateDialogTest, ARefusedBrowserIsToldAndTheDialogStillCloses) {
  check(settings);
  // The launcher now refuses, so the page cannot open; the dialog must close all the same and the
  // message bar must say why nothing happened.
  launcher.answer = test::FakeUrlLauncher::Answer::refuse;
  QCoro::Task<> shown = open();
  test::drainEvents();
  QTest::mouseClick(button(QStringLiteral("Download")), Qt::LeftButton);
  runTask(std::move(shown));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(messages->currentMessage(), u"Couldn't open your browser.");
}

TEST_F(UpdateDialogTest, ItCompletesOnlyAfterTheDismissalIsWritten) {
  check(settings);
  QCoro::Task<> shown = open();
  test::drainEvents();
  QTest::mouseClick(box(), Qt::LeftButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  runTask(std::move(shown));
  // The write ran before the task ended.
  EXPECT_EQ(settings->values().size(), 1);
}

TEST_F(UpdateDialogTest, TheIndicatorFollowsTheControllerAndOpensThePage) {
  // Created before the check, so it starts without a button and has to pick up the update from the
  // controller's notice.
  auto* indicator = new UpdateIndicatorIcon(kDownloadPage);
  auto* bar = new AppTopBar({.title = new TopBarTitle(QStringLiteral("Library")), .actions = {indicator}}, home);
  home->layout()->addWidget(bar);
  resizeWindow(800, 600);
  EXPECT_EQ(indicator->button(), nullptr);
  // Hidden, so the bar's layout gives it no space.
  EXPECT_TRUE(indicator->isHidden());

  check(settings);  // notifies
  test::drainEvents();
  // An ASSERT, as the button is dereferenced from here on.
  ASSERT_NE(indicator->button(), nullptr);
  QAbstractButton* button = indicator->button();
  EXPECT_EQ(button->objectName(), u"update-indicator");
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->size(), QSize(44, 44));
  const ShortcutTooltip* tooltip = ShortcutTooltip::of(button);
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, u"Update available - v2.4.0");
  EXPECT_TRUE(tooltip->data().shortcut.isEmpty());
  test::writeTestImage(bar->grab().toImage(), u"ui/updates", u"indicator_top_bar");

  QTest::mouseClick(button, Qt::LeftButton);
  test::drainEvents();
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(kDownloadPage)});
  // The indicator goes straight to the page and does not bring the dialog back.
  EXPECT_EQ(dialog(), nullptr);
}

// An indicator made without a page, as the library header makes it, opens
// the page the root view publishes, found when clicked.
TEST_F(UpdateDialogTest, IndicatorWithoutAPageOpensTheScopesPage) {
  check(settings);
  auto* indicator = new UpdateIndicatorIcon(QString());
  home->layout()->addWidget(indicator);
  // Added after the indicator, which therefore cannot have read the page when it was made. `home`
  // owns the scope.
  new UpdateDownloadPageScope(kDownloadPage, home);
  resizeWindow(800, 600);
  ASSERT_NE(indicator->button(), nullptr);
  QTest::mouseClick(indicator->button(), Qt::LeftButton);
  test::drainEvents();
  EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(kDownloadPage)});
}

}  // namespace
}  // namespace qv
