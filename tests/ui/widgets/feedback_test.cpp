// Validation messages, the feedback around actions and the error details.
#include "core/errors.h"
#include "records/entity_limits.h"
#include "support/run_task.h"
#include "ui/keyboard/key_cap_style.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/validation_feedback.h"
#include "widgets_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace qv;
using namespace qv::test;

namespace {

// Makes an action that fails when awaited. The error goes to the inner lambda as a parameter,
// which the coroutine copies into its frame; a capture would stay in the lambda object, which is
// gone after the call. The co_return is never reached, but without it the lambda would be no
// coroutine and would throw at the call itself.
std::function<QCoro::Task<>()> failing(std::exception_ptr error) {
  return [error]() -> QCoro::Task<> {
    return [](std::exception_ptr e) -> QCoro::Task<> {
      std::rethrow_exception(e);
      co_return;
    }(error);
  };
}

}  // namespace

class Feedback : public ThemedWindow {};

// The host is found from a widget beside it in the same window. Until there is one, the call
// throws instead of losing the message.
TEST_F(Feedback, AValidationMessageReplacesTheBarShownAndNeedsAHost) {
  auto* view = new QWidget(&window);
  EXPECT_THROW(showValidationMessage(view, u"Too long"_qs), StateError);
  auto* host = new MessageBarHost(&window);
  window.show();
  showValidationMessage(view, u"Too long"_qs);
  showValidationMessage(view, u"Name is empty"_qs);
  EXPECT_EQ(host->currentMessage(), u"Name is empty"_qs);
  // Floating: rounded, inset from the edges, text at 13.
  EXPECT_GT(host->x(), 0);
  // bottom() is the last row inside the rectangle, so height - 1 would mean touching the window's
  // edge.
  EXPECT_LT(host->geometry().bottom(), window.height() - 1);
  EXPECT_EQ(theme().looks.messageBar.radius, 10);
  EXPECT_DOUBLE_EQ(host->findChild<QLabel*>()->font().pointSizeF(), fontOfPixelSize(QFont(), 13).pointSizeF());
  host->removeCurrentMessage();
  EXPECT_EQ(host->currentMessage(), u""_qs);
}

TEST_F(Feedback, InputLimitsAreShownWhileTheHostLivesOtherErrorsGoOn) {
  // The QPointer turns null when the host is deleted further down. The input limit error then has
  // nowhere to be shown and is dropped, not thrown.
  QPointer<MessageBarHost> host = new MessageBarHost(&window);
  runTask(runWithValidationFeedback(host, failing(std::make_exception_ptr(InputLimitException(u"Title too long"_qs)))));
  EXPECT_EQ(host->currentMessage(), u"Title too long"_qs);

  EXPECT_THROW(runTask(runWithValidationFeedback(host, failing(std::make_exception_ptr(StateError(u"disk"_qs))))),
               StateError);

  delete host;
  EXPECT_NO_THROW(
      runTask(runWithValidationFeedback(host, failing(std::make_exception_ptr(InputLimitException(u"late"_qs))))));
}

TEST_F(Feedback, DetailsExpandAndFoldAndCopyAsPlainText) {
  // Both expanders are on the stack with the window as parent. They are destroyed before it and
  // leave its child list, so it does not delete them again.
  ErrorDetailsExpander plain(u"trace line"_qs, false, &window);
  EXPECT_FALSE(plain.copyButton());

  ErrorDetailsExpander details(u"SQLITE_BUSY\nat step 3"_qs, true, &window);
  window.show();
  QPushButton* toggle = details.toggleButton();
  EXPECT_EQ(toggle->text(), u"Details"_qs);
  EXPECT_FALSE(details.detailsLabel()->isVisible());
  toggle->click();
  EXPECT_EQ(toggle->text(), u"Hide details"_qs);
  EXPECT_TRUE(details.detailsLabel()->isVisible());
  EXPECT_TRUE(details.detailsLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_DOUBLE_EQ(details.detailsLabel()->font().pointSizeF(), fontOfPixelSize(QFont(), 12).pointSizeF());
  EXPECT_EQ(details.detailsLabel()->palette().color(QPalette::WindowText), theme().scheme.onSurfaceVariant);
  toggle->click();
  EXPECT_EQ(toggle->text(), u"Details"_qs);
  // Opens the details once more, so the text is checked after a full fold and unfold.
  toggle->click();
  EXPECT_EQ(details.detailsLabel()->text(), u"SQLITE_BUSY\nat step 3"_qs);

  ASSERT_TRUE(details.copyButton());
  EXPECT_EQ(details.copyButton()->iconSize(), QSize(16, 16));
  EXPECT_EQ(details.copyButton()->accessibleName(), u"Copy error details"_qs);
  details.copyButton()->click();
  EXPECT_EQ(QApplication::clipboard()->text(), u"SQLITE_BUSY\nat step 3"_qs);
}
