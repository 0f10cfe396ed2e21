// Library screens pushed as full pages: the message bar goes, the page is
// current, and the opener resumes once the page has left.
#include "ui/library_screen.h"

#include "core/errors.h"
#include "support/run_task.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A shown window with a navigator around a home page and a message bar host. The window owns the
// widgets, so the raw pointers are valid only until it is reset.
class LibraryScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::backstage));
    home = new QWidget;
    navigator = new Navigator(home);
    (new QVBoxLayout(window.get()))->addWidget(navigator);
    messages = new MessageBarHost(window.get());
    window->resize(600, 400);
    window->show();
  }

  // The builder writes the page through the caller's reference, so that variable must outlive the
  // push.
  QCoro::Task<> open(QWidget*& built) {
    return pushLibraryScreen(home, [&built] {
      built = new QWidget;
      built->setObjectName(u"library-screen"_s);
      return built;
    });
  }

  std::unique_ptr<QWidget> window;
  QWidget* home = nullptr;
  Navigator* navigator = nullptr;
  MessageBarHost* messages = nullptr;
};

TEST_F(LibraryScreens, PushTakesTheMessageAwayAndCompletesWhenThePageIsPopped) {
  messages->showMessage(u"Saved"_s);
  QWidget* screen = nullptr;
  auto opened = open(screen);

  EXPECT_EQ(messages->currentMessage(), QString());
  // Read without running the event loop: the page is already built and current when the call
  // returns its unfinished task.
  EXPECT_EQ(navigator->currentRoute(), screen);
  // Gives a push that wrongly completes early the chance to do so before the check.
  drainEvents();
  EXPECT_FALSE(opened.isReady()) << "the page is still shown";

  EXPECT_TRUE(navigator->pop());
  runTask(std::move(opened));
  EXPECT_EQ(navigator->currentRoute(), home);
}

TEST_F(LibraryScreens, ThePushCompletesWhenTheNavigatorGoes) {
  QWidget* screen = nullptr;
  auto opened = open(screen);
  // Destroys the navigator with the page still on it. The task must then finish normally, or an
  // opener awaiting it would hang.
  window.reset();
  runTask(std::move(opened));
}

TEST_F(LibraryScreens, NoNavigatorAboveTheContextIsAStateError) {
  QWidget loose;
  EXPECT_THROW(runTask(pushLibraryScreen(&loose, [] { return new QWidget; })), StateError);
}

}  // namespace
