#pragma once

// Copies the signed-in user's role from a band's cloud roster into the
// user's own local membership, so that a role the band's manager changed on
// another device reaches the role rules here.
//
// States:
//
//              bind(band, uid)             roster error
//   Idle ─────────────────────▶ Listening ─────────────▶ Waiting (30 s)
//    ▲  ◀─────────────────────   │  ▲  ◀───────────────────── │
//    │   bind(none, none)        │  │   retry, binding unchanged
//    │                           │  └─ bind/rebind: resubscribe
//    └───────── dispose ─────────┴──────────────────────────────┘
//
// Every resubscription increases bindGeneration; roster events, errors and
// retries of an older generation, or of another band or uid, change nothing.
// A binding made while the exit flag is set stays idle.
//
// UI thread. The member store and the memberships repository outlive the
// mirror; roster work still in flight when it is destroyed ends without
// effect.

#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "records/membership.h"
#include "sync/remote/member_doc.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

class MembershipRepository;
class RemoteMemberStore;

// How long the mirror waits after a roster error before it listens again.
inline constexpr std::chrono::milliseconds kOwnRoleRetryDelay{30'000};

class OwnRoleMirror : public QObject {
  Q_OBJECT
 public:
  OwnRoleMirror(std::shared_ptr<RemoteMemberStore> members, const MembershipRepository& memberships,
                std::chrono::milliseconds retryDelay = kOwnRoleRetryDelay, OneShotTimers* timers = nullptr);
  ~OwnRoleMirror() override;

  // Nothing when both equal the bound values; otherwise stores them and
  // resubscribes (idle when either is none).
  void bind(std::optional<QString> bandId, std::optional<QString> uid);
  // Stores both and resubscribes unconditionally.
  void rebind(std::optional<QString> bandId, std::optional<QString> uid);
  // Cancels the retry and the roster listen and forgets the binding.
  void dispose();

  quint64 bindGeneration() const { return generation_; }

 private:
  void resubscribe();
  bool holds(quint64 generation, const QString& bandId, const QString& uid) const;
  void onRoster(const QList<BandMemberInfo>& roster, quint64 generation, const QString& bandId, const QString& uid);
  QCoro::Task<> applyRole(MembershipRole role, quint64 generation, QString bandId, QString uid);
  void onRosterError(std::exception_ptr error, quint64 generation, const QString& bandId, const QString& uid);

  std::shared_ptr<RemoteMemberStore> members_;
  const MembershipRepository& memberships_;
  std::chrono::milliseconds retryDelay_;
  OneShotTimers& timers_;
  std::optional<QString> bandId_;
  std::optional<QString> uid_;
  Subscription roster_;
  std::unique_ptr<OneShotTimer> retry_;
  quint64 generation_ = 0;
};

}  // namespace qv
