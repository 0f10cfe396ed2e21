// The text prompt: its form in a wide and a narrow window, the field's
// start, every way to submit or cancel, and the validator's message.
#include "menu/text_prompt_dialog.h"

#include "core/errors.h"
#include "menu_test_support.h"

#include <QLabel>
#include <QLineEdit>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Opens the rename prompt and keeps pointers to the newest dialog and its body for the checks.
// Both are overwritten by each open(), so they speak for the latest prompt only; `validated`
// gathers the validator's inputs over the whole test.
class TextPrompt : public MenuWindow {
 protected:
  TextPromptOptions renameBand(bool withValidator = true) {
    TextPromptOptions options{.title = u"Rename band"_s,
                              .label = u"Band name"_s,
                              .initialValue = u"My Band"_s,
                              .confirmLabel = u"Rename"_s,
                              .selectAll = true};
    if (withValidator) {
      // Records the text exactly as it arrives and trims only for the blank check, so "   Gig" is
      // accepted with its spaces. None means accepted, a string is the refusal's message.
      options.validator = [this](const QString& text) -> std::optional<QString> {
        validated << text;
        if (text.trimmed().isEmpty()) return u"Enter a band name"_s;
        return std::nullopt;
      };
    }
    return options;
  }
  Answer<std::optional<QString>> open(TextPromptOptions options) {
    // The call shows the dialog without waiting for an answer, which is why it can be looked up on
    // the next line.
    Answer<std::optional<QString>> answer(showTextPromptDialog(home, std::move(options)));
    dialog = shownDialog();
    body = dialog->findChild<TextPromptBody*>();
    return answer;
  }
  QLineEdit* field() const { return body->field(); }
  void typeText(const QString& text) { QTest::keyClicks(field(), text); }

  QvDialog* dialog = nullptr;
  TextPromptBody* body = nullptr;
  QStringList validated;
};

}  // namespace

TEST_F(TextPrompt, Layout_FloatsAt420InA600WideWindowAndFillsANarrowerOne) {
  struct Case {
    int windowWidth;
    bool fullScreen;
    const char* image;
  };
  // The two widths sit on either side of the switch: 600 floats with a 420 wide body, 599 fills
  // the window.
  const Case cases[] = {{600, false, "text_prompt_floating"}, {599, true, "text_prompt_full_screen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowWidth);
    resizeWindow(c.windowWidth, 480);
    auto answer = open(renameBand());
    snapshot(QString::fromLatin1(c.image));
    EXPECT_EQ(dialog->isFullScreen(), c.fullScreen);
    if (c.fullScreen) {
      EXPECT_EQ(dialog->surface()->width(), c.windowWidth);
    } else {
      EXPECT_EQ(body->width(), 420);
    }
    EXPECT_EQ(dialog->accessibleName(), u"Rename band"_s);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"text-prompt-label"_s)->text(), u"Band name"_s);
    const QStringList shown = texts(buttons(dialog));
    EXPECT_TRUE(shown.contains(u"Rename"_s));
    EXPECT_EQ(shown.contains(u"Cancel"_s), !c.fullScreen) << "the full-screen bar closes with its cross";
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(field()->selectedText(), u"My Band"_s);
    // Closes this round's dialog, so the next case does not open a second one over it.
    key(kEsc);
    EXPECT_EQ(answer.value(), std::nullopt);
  }
}

TEST_F(TextPrompt, Start_TypingReplacesTheSelectionOrGoesOnAfterTheText) {
  struct Case {
    const char* name;
    QString initial;
    bool selectAll;
    QString expected;
  };
  // An empty start has nothing to select even with selectAll set, so hasSelectedText() is expected
  // to be false there.
  const Case cases[] = {{"selected", u"My Band"_s, true, u"X"_s},
                        {"caret at the end", u"My Band"_s, false, u"My BandX"_s},
                        {"nothing to select", u""_s, true, u"X"_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPromptOptions options = renameBand(false);
    options.initialValue = c.initial;
    options.selectAll = c.selectAll;
    auto answer = open(options);
    EXPECT_EQ(field()->hasSelectedText(), !c.initial.isEmpty() && c.selectAll);
    typeText(u"X"_s);
    EXPECT_EQ(field()->text(), c.expected);
    key(kEsc);
    EXPECT_EQ(answer.value(), std::nullopt);
  }
}

TEST_F(TextPrompt, Submit_EachKeyAndTheButtonSubmitOnce) {
  struct Case {
    const char* name;
    std::function<void()> submit;
  };
  // The ways to submit are lambdas because the field and the button exist only after open() has
  // run in the round below.
  const Case cases[] = {
      {"Enter", [this] { press(field(), kEnter); }},
      {"numpad Enter", [this] { press(field(), kNumpadEnter); }},
      {"Ctrl+Enter", [this] { press(field(), kCtrlEnter); }},
      {"the button", [this] { QTest::mouseClick(button(dialog, u"Rename"_s), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list would otherwise carry over from the round before and break the check for exactly
    // one entry.
    validated.clear();
    auto answer = open(renameBand());
    c.submit();
    EXPECT_EQ(answer.value(), u"My Band"_s);
    EXPECT_EQ(validated, QStringList{u"My Band"_s}) << "the validator is asked once";
  }
}

TEST_F(TextPrompt, Cancel_EscCancelAndAClickOutsideGiveNoneAlsoAfterARefusal) {
  struct Case {
    const char* name;
    std::function<void()> cancel;
  };
  const Case cases[] = {
      {"Esc", [this] { key(kEsc); }},
      {"Cancel", [this] { QTest::mouseClick(button(dialog, u"Cancel"_s), Qt::LeftButton); }},
      {"a click outside", [this] { clickOutside(); }},
  };
  // Six rounds: each way to cancel runs once on an untouched prompt and once after a refused
  // submit.
  for (bool refusedFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (refusedFirst ? " after a refusal" : ""));
      auto answer = open(renameBand());
      if (refusedFirst) {
        // Two spaces trim to nothing, so the validator refuses. The ASSERT below stops the test if
        // no refusal came, since the cancel would then prove nothing new.
        field()->setText(u"  "_s);
        press(field(), kEnter);
        ASSERT_TRUE(body->error()->isVisible());
      }
      c.cancel();
      EXPECT_EQ(answer.value(), std::nullopt);
    }
  }
}

TEST_F(TextPrompt, WithoutValidator_TheTextComesBackAsTyped) {
  for (const QString& text : {u""_s, u"  Gig  "_s}) {
    SCOPED_TRACE(text.toStdString());
    auto answer = open(renameBand(false));
    field()->setText(text);
    press(field(), kEnter);
    // The optional tells the outcomes apart: an empty string is a submitted value, none is a
    // cancel.
    const std::optional<QString> result = answer.value();
    ASSERT_TRUE(result.has_value()) << "an empty submit is no cancel";
    EXPECT_EQ(*result, text);
  }
}

TEST_F(TextPrompt, Validator_ARefusalKeepsTheDialogWithItsMessageUntilTheNextSubmit) {
  auto answer = open(renameBand());
  field()->setText(u"   "_s);
  press(field(), kEnter);
  // Gives the loop a turn, so a dialog that closed on the refusal would have finished its answer
  // by the next check.
  drainEvents();
  EXPECT_FALSE(answer.finished());
  QLabel* error = body->error();
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), u"Enter a band name"_s);
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  // Both corners are mapped into the body, so they compare in one coordinate system whatever their
  // parents are; the larger y is lower.
  EXPECT_GT(error->mapTo(body, QPoint()).y(), field()->mapTo(body, QPoint()).y()) << "under the field";
  const QRect errorInSurface(error->mapTo(dialog->surface(), QPoint()), error->size());
  EXPECT_TRUE(dialog->surface()->rect().contains(errorInSurface)) << "the surface grew to show it";
  snapshot(u"text_prompt_refused"_s);
  // Moves the caret behind the three spaces and drops any selection, so "Gig" is added and
  // replaces nothing.
  field()->end(false);
  typeText(u"Gig"_s);
  EXPECT_TRUE(error->isVisible()) << "the message stays while the user types";
  EXPECT_EQ(error->text(), u"Enter a band name"_s);
  press(field(), kEnter);
  EXPECT_EQ(answer.value(), u"   Gig"_s);
  // Two entries for two submits: typing in between did not ask the validator.
  EXPECT_EQ(validated, (QStringList{u"   "_s, u"   Gig"_s}));
}

TEST_F(TextPrompt, AThrowingValidatorIsLoggedAndTheDialogStaysOpenWithItsText) {
  TextPromptOptions options = renameBand(false);
  options.validator = [](const QString&) -> std::optional<QString> { throw StateError(u"no names today"_s); };
  auto answer = open(options);
  // The second key shows that the dialog still takes a submit after the first throw. Stderr is
  // captured anew for each key, so the count of one holds per submit.
  for (const Key& k : {kEnter, kCtrlEnter}) {
    testing::internal::CaptureStderr();
    press(field(), k);
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains(u"failed: no names today"_s)) << log.toStdString();
    // The tag may open the output or follow a prefix that ends in a bracket, so both forms pass.
    EXPECT_TRUE(log.startsWith(u"keyboard: "_s) || log.contains(u"] keyboard: "_s)) << log.toStdString();
    EXPECT_EQ(log.count(u"no names today"_s), 1) << "one line";
  }
  EXPECT_EQ(topDialog(), dialog);
  EXPECT_EQ(field()->text(), u"My Band"_s);
  key(kEsc);
  EXPECT_EQ(answer.value(), std::nullopt);
}
