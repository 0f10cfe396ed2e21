#pragma once

// The member views over the real library database: a themed window with a
// navigator (for the member sheet and confirmations) and a page the views
// are shown on, the in-memory member store, recorded member callbacks, and
// the invite section around the views as the hub gives them.

#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "screens/band_hub/invite_section.h"
#include "screens/band_hub/member_list.h"
#include "sync/remote/member_doc.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qv {
class MemberSheet;
class Navigator;
class Repositories;
}  // namespace qv

namespace qv::test {

// A roster entry; times are whole days before the fixture's clock.
BandMemberInfo memberOf(const QString& uid, const QString& name, const QString& role = QStringLiteral("member"),
                        std::optional<QDateTime> joinedAt = std::nullopt,
                        std::optional<QDateTime> lastSyncedAt = std::nullopt);

class MembersTest : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts `view` on the page, replacing the one before.
  void show(QWidget* view);
  // Writes the window (or `view` alone) under test-images/band_hub_members.
  void snapshot(const QString& name, QWidget* view = nullptr);
  // The sheet on top of the navigator, or null.
  MemberSheet* openSheet() const;
  // The texts of the shown rows' names, top to bottom.
  static QStringList rowNames(const MemberList& list);
  // A member document in the in-memory store, joined `joinedDaysAgo` days
  // before now.
  void givenStoredMember(const QString& bandId, const QString& uid, const QString& name, const QString& role,
                         int joinedDaysAgo);
  // Callbacks that record "remove:<uid>", "toggle:<uid>:<flag>" and
  // "rename:<name>", answering `answer`.
  MemberCallbacks recordingCallbacks();
  // The invite section of `bandId` over the in-memory member store with the
  // hub's member views and the recording callbacks.
  InviteSectionInputs sectionInputs(std::optional<QString> ownUid, bool canManage = true,
                                    const QString& bandId = kSyncedBand);
  // The section with `sectionState`, in place of the view shown.
  InviteSection* showSection(InviteSectionInputs inputs);
  InviteSection* showSection(std::optional<QString> ownUid, bool canManage = true, const QString& bandId = kSyncedBand);
  // The section's member list; null while none is shown.
  static MemberList* listOf(const InviteSection& section);

  std::unique_ptr<QWidget> window;
  Navigator* navigator = nullptr;
  QWidget* page = nullptr;
  QPointer<QWidget> shown;
  std::shared_ptr<const Repositories> repositories;
  std::shared_ptr<InMemoryMemberStore> memberStore = std::make_shared<InMemoryMemberStore>();
  std::shared_ptr<qv::detail::InviteSectionState> sectionState = std::make_shared<qv::detail::InviteSectionState>();
  QStringList calls;
  bool answer = true;
};

}  // namespace qv::test
