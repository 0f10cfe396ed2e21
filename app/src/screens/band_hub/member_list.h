#pragma once

// The member list of the Members card: one row per member in the order
// given, with the role mark, the name (a "You" badge on the user's own row,
// or a second line that tells apart members of the same name), how fresh the
// member's copy of the band library is and a settings button. A tap, Enter
// or the button opens the member sheet; Delete asks to remove the member
// (managers only, never the band's manager). The list is as tall as its
// rows; the detail pane scrolls.
//
// A rebuild is setInputs(); the keyboard highlight follows its member.
// Thread: the UI thread.

#include "screens/band_hub/member_callbacks.h"
#include "sync/remote/member_doc.h"
#include "ui/lists/keyboard_list_navigator.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class SyncStatusController;

struct MemberListInputs {
  // The roster in display order; none while it is not loaded.
  std::optional<QList<BandMemberInfo>> members{};
  // The user manages the band.
  bool canManage = false;
  MemberCallbacks callbacks{};
  // The newest update of the band's songs, setlists and notes.
  std::optional<QDateTime> latestChange{};
  // The latest-change stream delivers without error.
  bool latestChangeLive = false;
  // Given only when the band is the current band.
  std::shared_ptr<SyncStatusController> syncStatus{};
  std::optional<QString> ownUid{};
  // The band may sync on this version.
  bool bandSyncing = true;
};

class MemberList : public QWidget {
  Q_OBJECT
 public:
  explicit MemberList(MemberListInputs inputs, QWidget* parent = nullptr);

  void setInputs(MemberListInputs inputs);
  const MemberListInputs& inputs() const { return inputs_; }
  // Null while the not-loaded line shows.
  KeyboardListNavigatorState* list() const { return list_.data(); }
  // The member sheet of `index`, after moving the highlight there.
  void openSheet(int index);

 protected:
  bool event(QEvent* event) override;

 private:
  void rebuild();
  QWidget* row(int index, bool highlighted);
  QWidget* freshness(const BandMemberInfo& member, bool own);
  void removeAt(int index);

  MemberListInputs inputs_;
  QDateTime now_;
  QPointer<KeyboardListNavigatorState> list_;
  QPointer<QWidget> placeholder_;
};

}  // namespace qv
