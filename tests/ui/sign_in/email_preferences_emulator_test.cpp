// One round trip of "Email preferences" over the Firestore emulator: the
// answer ticked in the dialog is what the user document holds, and what the
// next opening reads back.

#include "core/background_task.h"
#include "fakes/fake_auth_service.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/grpc_marketing_consent_store.h"
#include "ui/dialog_route.h"
#include "ui/dialog_test_support.h"
#include "ui/email_preferences_dialog.h"
#include "ui/form_controls.h"
#include "ui/qv_dialog.h"

#include <QCheckBox>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

// Ticks and unticks the email preference in the real dialog while a gRPC client talks to a local
// Firestore emulator. The dialog and the test's own checks read through the same consent store.
// Since a change reaches the server some time after the click, the test polls the store before it
// closes the dialog and opens it again. The second opening then shows what the server kept, not
// what the first dialog remembered.
class PreferencesOverEmulator : public DialogWindow {
 protected:
  std::shared_ptr<FirestoreGrpcClient> clientAs(const QString& token) {
    auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, emulator.port(), project, false,
                                                 FirestoreChannelOptions{100ms});
  }
  // The task goes to the caller, who must run it to its end after closing the dialog. The box
  // exists only once the read has answered, so the search is repeated for up to 30 seconds.
  DenseCheckboxRow* openAndWaitForTheBox(QCoro::Task<>& closed) {
    closed = showEmailPreferencesDialog(home, {consent, u"u7"_s, u"ann@example.com"_s});
    DenseCheckboxRow* row = nullptr;
    pumpUntil(
        [&] {
          auto* route = static_cast<DialogRoute*>(navigator->currentRoute());
          row = route->dialog() ? route->dialog()->findChild<DenseCheckboxRow*>() : nullptr;
          return row != nullptr;
        },
        30s);
    return row;
  }
  // The recording is not awaited by the dialog: wait until the server has it.
  void waitForStored(bool optIn) {
    // Up to 300 reads with 100 ms between them, so the pauses alone allow 30 seconds. An empty
    // answer equals neither true nor false, so waiting for false needs a stored false.
    for (int i = 0; i < 300; ++i) {
      if (runTask(consent->readOptIn(u"u7"_s), 30s) == std::optional<bool>(optIn)) return;
      pumpFor(100ms);
    }
    // FAIL needs a function that returns nothing, which is why this helper reports no result.
    FAIL() << "the answer never reached the user document";
  }

  FirestoreEmulator& emulator = FirestoreEmulator::shared();
  QString project = FirestoreEmulator::projectIdForCurrentTest();
  // Must stay below the emulator and the project: members are initialised in order, and clientAs()
  // reads both.
  std::shared_ptr<GrpcMarketingConsentStore> consent =
      std::make_shared<GrpcMarketingConsentStore>(clientAs(FirestoreEmulator::unsignedToken(u"u7"_s)));
};

TEST_F(PreferencesOverEmulator, ATickIsStoredOnTheUserDocumentAndReadBackNextTime) {
  // A finished task as a placeholder, because the helper assigns the real one through a reference.
  QCoro::Task<> closed = completedTask();
  DenseCheckboxRow* row = openAndWaitForTheBox(closed);
  EXPECT_FALSE(row->checkBox()->isChecked()) << "no document yet";
  QTest::mouseClick(row->checkBox(), Qt::LeftButton);
  // Without this wait the next opening could read the document before the tick arrived.
  waitForStored(true);
  // The tick must also count for the separate question about offers.
  EXPECT_TRUE(runTask(consent->readOffersConsent(u"u7"_s), 30s));
  press(QApplication::focusWidget(), kEsc);
  runTask(std::move(closed));

  QCoro::Task<> reopened = completedTask();
  DenseCheckboxRow* again = openAndWaitForTheBox(reopened);
  EXPECT_TRUE(again->checkBox()->isChecked());
  QTest::mouseClick(again->checkBox(), Qt::LeftButton);
  waitForStored(false);
  press(QApplication::focusWidget(), kEsc);
  runTask(std::move(reopened));
}

}  // namespace
}  // namespace qv::test
