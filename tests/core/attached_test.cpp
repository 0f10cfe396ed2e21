// Objects attached to a host: found on their host alone, oldest first, and
// gone with their destruction.
#include "core/attached.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qv;

namespace {

// QObject is the first base, so the host is already the parent when the mark receives `this`.
// `number` tells two attachments of the same type apart.
class TestAttachment : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit TestAttachment(QObject* host, int n = 0) : QObject(host), AttachedMark(this), number(n) {}
  int number;
};

class OtherTestAttachment : public QObject, public AttachedMark {
  Q_OBJECT
 public:
  explicit OtherTestAttachment(QObject* host) : QObject(host), AttachedMark(this) {}
};

// Lets the tests look up one object both by its own type and by its base type.
class DerivedTestAttachment final : public TestAttachment {
  Q_OBJECT
 public:
  using TestAttachment::TestAttachment;
};

}  // namespace

TEST(Attached, FoundOnItsHostAloneOldestFirstAndGoneWithItsDestruction) {
  QObject host;
  auto* child = new QObject(&host);
  EXPECT_EQ(attachedTo<TestAttachment>(&host), nullptr);
  auto* first = new DerivedTestAttachment(&host, 1);
  // No pointer is kept: the host owns its attachments as a QObject parent and deletes them.
  new TestAttachment(&host, 2);
  new OtherTestAttachment(&host);
  EXPECT_EQ(attachedTo<TestAttachment>(&host), first) << "the oldest, a subclass too";
  EXPECT_EQ(attachedTo<DerivedTestAttachment>(&host), first);
  EXPECT_NE(attachedTo<OtherTestAttachment>(&host), nullptr);
  EXPECT_EQ(attachedTo<TestAttachment>(child), nullptr) << "not the host's children";
  // attachedTo looks at the given object alone, while nearestAttached goes on from the child to
  // its parent.
  EXPECT_EQ(nearestAttached<TestAttachment>(child), first);
  EXPECT_EQ(attachedTo<TestAttachment>(nullptr), nullptr);

  // A destroyed QObject leaves its parent's child list, so the host will not delete it again.
  // Number 2 is then the oldest, and being of the base type it does not answer a lookup for the
  // derived one.
  delete first;
  ASSERT_NE(attachedTo<TestAttachment>(&host), nullptr);
  EXPECT_EQ(attachedTo<TestAttachment>(&host)->number, 2);
  EXPECT_EQ(attachedTo<DerivedTestAttachment>(&host), nullptr);
}

TEST(Attached, AnAttachmentMovedAwayIsNoLongerItsHostsAndAHostsDeathEndsItsAttachments) {
  QObject host;
  QObject other;
  auto* moved = new TestAttachment(&host);
  // Reparenting alone ends the tie to the old host; no separate detach call is made.
  moved->setParent(&other);
  EXPECT_EQ(attachedTo<TestAttachment>(&host), nullptr);
  delete moved;

  auto parent = std::make_unique<QObject>();
  new TestAttachment(parent.get(), 5);
  parent.reset();
  // A new host at any address starts without attachments.
  QObject fresh;
  EXPECT_EQ(attachedTo<TestAttachment>(&fresh), nullptr);
}

#include "attached_test.moc"
