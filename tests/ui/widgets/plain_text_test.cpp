// Markup-looking text from users, peers and errors shows literally in every
// view that shows text.
#include "ui/foundation/plain_text.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/shortcut_tooltip.h"
#include "widgets_test_support.h"

#include <QLabel>
#include <QPushButton>

using namespace qv;
using namespace qv::test;

namespace {

// The image tag sits beside the bold tag so that both a styled run and an embedded picture would
// show up as a change.
const QString kMarkup = QStringLiteral("<b>x</b><img src=\"x.png\">");

// Both checks are needed: QLabel::text() returns its source string in every format, so the text
// alone would also match on a label that renders the markup.
void expectLiteral(const QLabel* label) {
  ASSERT_TRUE(label);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), kMarkup);
}

const QLabel* labelShowing(const QWidget* in) {
  for (const QLabel* label : in->findChildren<QLabel*>()) {
    // A prefix is enough to find the label; expectLiteral then demands the whole text, and a null
    // result from here fails its first assertion.
    if (label->text().startsWith(kMarkup)) return label;
  }
  return nullptr;
}

}  // namespace

class PlainText : public ThemedWindow {};

TEST_F(PlainText, MarkupShowsLiterallyInLabelsTooltipsMessageBarsAndDetails) {
  expectLiteral(plainLabel(kMarkup, &window));

  auto* button = new QWidget(&window);
  window.show();
  auto& tooltip = *new ShortcutTooltip(button, {kMarkup, {}, {}, {}, {}, true});
  tooltip.hover().showNow();
  ASSERT_TRUE(tooltip.hover().shownBubble());
  expectLiteral(labelShowing(tooltip.hover().shownBubble()));

  MessageBarHost bar(&window);
  bar.showMessage(kMarkup);
  expectLiteral(labelShowing(&bar));

  ErrorDetailsExpander details(kMarkup, true, &window);
  details.toggleButton()->click();
  expectLiteral(details.detailsLabel());
}
