/*
 * Builds the window, data and callbacks that the member tests share, and reads back what is on
 * screen. SetUp nests a page in a navigator in a themed window; show() swaps the one view on that
 * page, and showSection() does the same with a whole invite section. The recording callbacks write
 * to `calls` and reply with `answer`, so a test sets `answer` first, acts, drains the events and
 * then checks. openSheet(), rowNames() and listOf() look the widgets up anew at each call, because
 * the views may have been rebuilt in between.
 */
#include "screens/band_hub/members_fixture.h"

#include "repositories/drift_repositories.h"
#include "screens/band_hub/invite_member_views.h"
#include "screens/band_hub/member_sheet.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/section_card.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::test {

BandMemberInfo memberOf(const QString& uid, const QString& name, const QString& role, std::optional<QDateTime> joinedAt,
                        std::optional<QDateTime> lastSyncedAt) {
  return BandMemberInfo{.key = uid,
                        .displayName = name,
                        .role = role,
                        .joinedAt = std::move(joinedAt),
                        .lastSyncedAt = std::move(lastSyncedAt),
                        .previousUids = {}};
}

void MembersTest::SetUp() {
  // The base comes first because the repositories are built on its database.
  LibraryFixture::SetUp();
  repositories = std::make_shared<DriftRepositories>(db());
  window = std::make_unique<QWidget>();
  window->setFont(testFont(14));
  new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::backstage));
  page = new QWidget;
  page->setObjectName(u"members-page"_s);
  page->setAutoFillBackground(true);
  // show() casts the page's layout to QVBoxLayout without a check, so the page must keep this kind
  // of layout.
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(16, 16, 16, 16);
  navigator = new Navigator(page);
  auto* fill = new QVBoxLayout(window.get());
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(navigator);
  window->resize(480, 720);
  window->show();
  // QApplication::focusWidget() needs an active window, and the tests send their keys through it.
  QApplication::setActiveWindow(window.get());
}

void MembersTest::TearDown() {
  // The widgets go before the base is torn down, and the events they leave behind are run while
  // the fixture's data still exists.
  window.reset();
  drainEvents();
  LibraryFixture::TearDown();
}

void MembersTest::show(QWidget* view) {
  // Deleting the old view also takes its item out of the layout, so the loop below clears what is
  // left, such as the stretch.
  delete shown;
  auto* column = static_cast<QVBoxLayout*>(page->layout());
  while (column->count() > 0) delete column->takeAt(0);
  column->addWidget(view);
  // The stretch takes the spare height, so the view sits at the top instead of being spread over
  // the page.
  column->addStretch(1);
  shown = view;
  drainEvents();
}

void MembersTest::snapshot(const QString& name, QWidget* view) {
  drainEvents();
  QWidget* target = view ? view : window.get();
  QImage image(target->size(), QImage::Format_ARGB32_Premultiplied);
  // White stands in for whatever the target leaves unpainted, which matters when a single view is
  // drawn without its page.
  image.fill(Qt::white);
  target->render(&image);
  writeTestImage(image, u"band_hub_members", name);
}

MemberSheet* MembersTest::openSheet() const {
  const QList<MemberSheet*> sheets = window->findChildren<MemberSheet*>();
  for (MemberSheet* sheet : sheets) {
    auto* route = qobject_cast<DialogRoute*>(sheet->parentWidget());
    // A sheet can still be in the widget tree while its route is closing, so only one whose route
    // is open counts. A sheet whose parent is not a DialogRoute is taken as it is.
    if (!route || route->state() == DialogRouteState::open) return sheet;
  }
  return nullptr;
}

QStringList MembersTest::rowNames(const MemberList& list) {
  QStringList names;
  // A member list without an inner list gives no names.
  if (!list.list()) return names;
  QList<QWidget*> rows;
  for (QWidget* row : list.findChildren<QWidget*>()) {
    // Visibility is judged relative to the window, so rows hidden by a parent inside it are left
    // out.
    if (row->objectName().startsWith(u"member-row-"_s) && row->isVisibleTo(list.window())) rows << row;
  }
  // findChildren() follows the object tree, not the screen, so the rows are sorted by their height
  // in the window to read from top to bottom.
  std::sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) {
    return a->mapTo(list.window(), QPoint()).y() < b->mapTo(list.window(), QPoint()).y();
  });
  for (QWidget* row : rows) {
    if (auto* name = row->findChild<QLabel*>(u"member-name"_s)) names << name->accessibleName();
  }
  return names;
}

void MembersTest::givenStoredMember(const QString& bandId, const QString& uid, const QString& name, const QString& role,
                                    int joinedDaysAgo) {
  memberStore->addMember(bandId, uid, ValueMap{{u"displayName"_s, Value(name)}, {u"role"_s, Value(role)}},
                         now().addDays(-joinedDaysAgo));
}

MemberCallbacks MembersTest::recordingCallbacks() {
  MemberCallbacks callbacks;
  // The callbacks capture the fixture, so they must not run after it is gone. Removal only
  // records; it has no result for `answer` to steer.
  callbacks.remove = [this](BandMemberInfo member) -> QCoro::Task<> {
    calls << u"remove:"_s + member.key;
    co_return;
  };
  callbacks.toggleContributor = [this](BandMemberInfo member, bool make) -> QCoro::Task<bool> {
    calls << u"toggle:%1:%2"_s.arg(member.key, make ? u"true"_s : u"false"_s);
    // The call is recorded first and `answer` is read when the callback runs, so a test can change
    // it between two actions on the same sheet.
    const bool result = answer;
    co_return result;
  };
  callbacks.renameOwnName = [this](QString name) -> QCoro::Task<bool> {
    calls << u"rename:"_s + name;
    const bool result = answer;
    co_return result;
  };
  return callbacks;
}

InviteSectionInputs MembersTest::sectionInputs(std::optional<QString> ownUid, bool canManage, const QString& bandId) {
  InviteSectionInputs inputs;
  inputs.band = Band{.id = bandId, .name = u"The Band"_s, .bandCode = u"K7MPQ4"_s};
  inputs.repositories = repositories;
  inputs.isMemberDevice = !canManage;
  inputs.memberStore = memberStore;
  inputs.ownUid = std::move(ownUid);
  inputs.memberCallbacks = recordingCallbacks();
  // Runs once the other inputs are filled in; a test that replaces the store or callbacks does so
  // on the returned value.
  setInviteMemberViews(inputs);
  return inputs;
}

InviteSection* MembersTest::showSection(InviteSectionInputs inputs) {
  // The section shares `sectionState` with the fixture, which is how tests read its roster.
  auto* section = new InviteSection(std::move(inputs), sectionState);
  show(section);
  return section;
}

InviteSection* MembersTest::showSection(std::optional<QString> ownUid, bool canManage, const QString& bandId) {
  return showSection(sectionInputs(std::move(ownUid), canManage, bandId));
}

MemberList* MembersTest::listOf(const InviteSection& section) {
  // Null means either that the section has no members card or that the card holds no list.
  return section.membersCard() ? section.membersCard()->findChild<MemberList*>() : nullptr;
}

}  // namespace qv::test
