#pragma once

// The body of the "Sync & invite" card that the detail pane shows for a
// device-local band: the button that takes the band to the cloud and
// invites, and, when the band holds content of its own, the way into a
// band the user already has (or why there is none).
//
// Thread: the UI thread. Stateless: the hub builds a new one on change.

#include <QWidget>
#include <functional>

namespace qv {

struct GatedInviteDoorInputs {
  // An action or the invite flow runs: both buttons disabled, a spinner in
  // place of the Sync & invite button.
  bool busy = false;
  // The band holds content and the user manages a synced cloud band.
  bool offerMerge = false;
  // The band holds content but the user manages no synced cloud band.
  bool mergeBlocked = false;
  std::function<void()> onInvite{};
  std::function<void()> onMerge{};
};

class GatedInviteDoor : public QWidget {
  Q_OBJECT
 public:
  explicit GatedInviteDoor(GatedInviteDoorInputs inputs, QWidget* parent = nullptr);

  const GatedInviteDoorInputs& inputs() const { return inputs_; }

 private:
  GatedInviteDoorInputs inputs_;
};

}  // namespace qv
