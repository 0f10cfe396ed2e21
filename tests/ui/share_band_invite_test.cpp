// Sharing an invitation: the clipboard, then the window's message while
// the view still shows.
#include "ui/share_band_invite.h"

#include "support/run_task.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace qv {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

class ShareBandInvite : public ::testing::Test {
 protected:
  void SetUp() override {
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    host = new MessageBarHost(&window);
    view = new QWidget(&window);
    // Showing the window shows the children made so far; a view added later would stay hidden, and
    // the message depends on the view showing.
    window.show();
  }

  QWidget window;
  MessageBarHost* host = nullptr;
  QWidget* view = nullptr;
};

TEST_F(ShareBandInvite, CopiesAndReplacesTheMessageShown) {
  // A message is already up, so the test also proves that the new one takes its place rather than
  // waiting behind it.
  host->showMessage(u"Saved"_s);
  runTask(shareBandInvite(view, u"Join The Dukes on Quorvella"_s));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Join The Dukes on Quorvella");
  EXPECT_EQ(host->currentMessage(), u"Invite copied - paste it into your band's chat");
}

TEST_F(ShareBandInvite, AViewClosingStillCopiesWithoutAMessage) {
  // Hiding the view is enough to count as closing: the text is still copied, but the host stays
  // without a message.
  view->hide();
  runTask(shareBandInvite(view, u"Join The Dukes on Quorvella: x"_s));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Join The Dukes on Quorvella: x");
  EXPECT_EQ(host->currentMessage(), u"");
}

}  // namespace
}  // namespace qv
