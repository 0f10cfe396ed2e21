/*
 * Fills the inputs of the two-field dialog for creating and for joining a band, shows it, and
 * words a failed join. Creating sets no submit action, so the dialog closes with the pair and the
 * caller of promptCreate does the work. Joining passes its submit action on, so the dialog stays
 * open until that answers with no error text.
 */
#include "screens/band_hub/band_prompts.h"

#include "band/band_manager_service.h"
#include "band/join_links.h"
#include "band_service/join_api_client.h"
#include "core/errors.h"
#include "core/log.h"
#include "screens/band_hub/band_hub_runner.h"
#include "ui/sign_in_provider_tiles.h"

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

constexpr int kBandCodeLength = 6;
// Compared with the message of a StateError in joinFailureText, so it has to match the thrower's
// text letter for letter.
const QString kNotSignedIn = u"Not signed in"_s;

}  // namespace

BandAndNamePromptInputs createPromptInputs(QString initialName) {
  BandAndNamePromptInputs in;
  in.title = u"New band"_s;
  in.firstLabel = u"Band name"_s;
  in.firstValidator = [](const QString& name) -> std::optional<QString> {
    if (name.isEmpty()) return u"Enter a band name"_s;
    return std::nullopt;
  };
  in.nameLabel = u"Your name in the band"_s;
  in.initialName = std::move(initialName);
  in.confirmLabel = u"Create"_s;
  return in;
}

BandAndNamePromptInputs joinPromptInputs(JoinSubmit submit, QString initialCode, QString initialName) {
  BandAndNamePromptInputs in;
  in.title = u"Join a band"_s;
  in.firstLabel = u"Band code"_s;
  in.firstHint = u"e.g. K7MPQ4 or a join link"_s;
  in.initialFirst = std::move(initialCode);
  in.firstCapitalization = FieldCapitalization::characters;
  // The validator below counts the characters of what this gives, not of what was typed: a long
  // pasted link passes when the code taken from it has 6.
  in.firstTransform = [](const QString& text) { return extractJoinCode(text); };
  in.firstValidator = [](const QString& code) -> std::optional<QString> {
    if (code.size() != kBandCodeLength) return u"The band code is 6 characters"_s;
    return std::nullopt;
  };
  in.nameLabel = u"Your name"_s;
  in.initialName = std::move(initialName);
  in.confirmLabel = u"Join"_s;
  in.footer = [] {
    auto* terms = new TermsAgreementLine(Qt::AlignHCenter, false, std::nullopt, TermsWording::joining);
    terms->setObjectName(u"band-and-name-terms"_s);
    return terms;
  };
  in.asyncSubmit = std::move(submit);
  return in;
}

QCoro::Task<std::optional<BandAndName>> promptCreate(QWidget* context, QString initialName) {
  QCoro::Task<std::optional<BandAndName>> shown =
      showBandAndNamePromptDialog(context, createPromptInputs(std::move(initialName)));
  std::optional<BandAndName> answer = co_await std::move(shown);
  co_return answer;
}

QCoro::Task<std::optional<BandAndName>> promptJoin(QWidget* context, JoinSubmit submit, QString initialCode,
                                                   QString initialName) {
  QCoro::Task<std::optional<BandAndName>> shown = showBandAndNamePromptDialog(
      context, joinPromptInputs(std::move(submit), std::move(initialCode), std::move(initialName)));
  std::optional<BandAndName> answer = co_await std::move(shown);
  co_return answer;
}

// Rethrows `error`, which must hold an exception, to sort it by type. The first two types answer
// with their own message; a StateError with another message than kNotSignedIn, and other
// exceptions, leave the try block and get the general text at the end.
QString joinFailureText(std::exception_ptr error, const NonFatalRecorder& recordNonFatal) {
  try {
    std::rethrow_exception(error);
  } catch (const JoinLocalPhaseException& unsaved) {
    const QString stack = stackTextOf(unsaved.cause());
    debugLog(u"Join local phase failed: "_s + describeException(unsaved.cause()));
    if (!stack.isEmpty()) debugLog(stack);
    // The recorder gets the outer exception but the stack of its cause.
    if (recordNonFatal) recordNonFatal(error, stack);
    return unsaved.message();
  } catch (const JoinApiException& refused) {
    return refused.message();
  } catch (const StateError& state) {
    if (state.message() == kNotSignedIn)
      return u"Couldn't verify your session - sign out from the menu above, then try again."_s;
  } catch (...) {
  }
  return bandHubFailureMessage(u"Join failed"_s, error, stackTextOf(error));
}

// localOnly is tested first and outweighs the other flags: localOnly with nonManager gives true.
// With no flag set the answer is true as well.
bool detailPaneCanRename(const DetailPaneRenameFacts& facts) {
  if (facts.localOnly) return true;
  if (facts.nonManager || facts.carryOverFailed || facts.unsynced) return false;
  return !facts.deletedByManager;
}

}  // namespace qv::detail
