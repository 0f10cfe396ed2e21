/*
 * Merges a source's auth events with identities announced directly, both passing through one
 * shared State. A source event and an announcement each record the identity last seen, so an
 * announcement that repeats it is dropped, whichever path brought it first.
 */
#include "auth/auth_state_announcements.h"

namespace qv {

namespace {

// (isAnonymous, uid): what makes two auth states the same identity.
using Identity = std::pair<bool, std::optional<QString>>;

Identity identityOf(const std::optional<AuthUser>& user) {
  if (!user) return {false, std::nullopt};
  return {user->isAnonymous, user->uid};
}

}  // namespace

struct AuthStateAnnouncements::State {
  StreamController<std::optional<AuthUser>> announcements;
  std::optional<Identity> lastAnnounced;
};

AuthStateAnnouncements::AuthStateAnnouncements() : state_(std::make_shared<State>()) {}

AuthStateAnnouncements::~AuthStateAnnouncements() = default;

Stream<std::optional<AuthUser>> AuthStateAnnouncements::authStateChanges(Stream<std::optional<AuthUser>> source) const {
  std::weak_ptr<State> weak = state_;
  return Stream<std::optional<AuthUser>>([weak, source](Sink<std::optional<AuthUser>> sink) {
    auto fromSource = std::make_shared<Subscription>(source.listen(
        [weak, sink](const std::optional<AuthUser>& user) {
          // Recorded before the sink runs, so a listener that reacts by announcing this same user
          // finds it already known.
          if (auto state = weak.lock()) state->lastAnnounced = identityOf(user);
          sink.add(user);
        },
        [sink](std::exception_ptr error) { sink.addError(error); }));
    auto announced = std::make_shared<Subscription>();
    if (auto state = weak.lock()) {
      *announced =
          state->announcements.stream().listen([sink](const std::optional<AuthUser>& user) { sink.add(user); });
    }
    return std::function<void()>([fromSource, announced] {
      fromSource->cancel();
      announced->cancel();
    });
  });
}

void AuthStateAnnouncements::announceIdentity(const std::optional<AuthUser>& user) {
  const Identity identity = identityOf(user);
  // A new display name alone announces nothing, while a guest upgraded under the same uid changes
  // from (true, uid) to (false, uid) and is emitted. Before the first event lastAnnounced is
  // empty, so even a signed-out state gets through.
  if (state_->lastAnnounced == identity) return;
  state_->lastAnnounced = identity;
  if (!state_->announcements.isClosed()) state_->announcements.add(user);
}

void AuthStateAnnouncements::close() { state_->announcements.close(); }

}  // namespace qv
