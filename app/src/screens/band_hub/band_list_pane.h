#pragma once

// The band hub's list pane: the bands of this device with their status
// lines and glyphs, the "Start a new band" and "Join with a code" rows, the
// narrow layout's Sync & invite row, the pinned current band and the
// footer note, all planned from text metrics without laying out the rows.
//
// Thread: the UI thread. The pane is rebuilt by the hub; it keeps no state
// of its own beyond its views.

#include "records/band.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLayout;

namespace qv {

class FocusNode;
class KeyboardListNavigatorState;
class OneShotTimers;

// What the hub knows of one band's cloud state.
struct BandRowFacts {
  bool erased = false;
  bool deletedByManager = false;
  bool accessLost = false;
  bool unsynced = false;
  bool syncFailed = false;
  // roleBadgeLabel of the band's memberships for the signed-in uid.
  QString roleLabel{};
  // managerDisplayName of the band's memberships.
  std::optional<QString> managerName{};

  friend bool operator==(const BandRowFacts&, const BandRowFacts&) = default;
};

// The badge of the hub's own things ("Current", "Current band", "You"): a
// small filled label in the primary colour of the theme above `context`.
QLabel* hubCurrentBadge(const QString& text, QWidget* context);

// Takes every item out of `layout`, retiring its widgets except `keep`.
void retireLayoutItems(QLayout* layout, const QWidget* keep = nullptr);

// The status line of a band row.
QString bandRowStatusLine(const Band& band, const BandRowFacts& facts);

enum class BandRowGlyphKind { none, deleteForever, deleteOutlined, personOff, cloudOffOutlined, cloudOff };

struct BandRowGlyph {
  BandRowGlyphKind kind = BandRowGlyphKind::none;
  QString tooltip;
  // In the error colour rather than muted.
  bool error = false;
  friend bool operator==(const BandRowGlyph&, const BandRowGlyph&) = default;
};

// The status glyph of a band row.
BandRowGlyph bandRowGlyph(const Band& band, const BandRowFacts& facts);

QString bandErasedNotice(const QString& bandName);
QString bandDeletedByManagerRowNotice(const std::optional<QString>& managerName);
QString bandAccessLostNotice(const QString& bandName);

// The height planned for one band row at `width`: n × T + 6 + 2 × M, at
// least 70 (T the large body line, n the library's title lines at this
// width, M the medium body line at 11 pt).
qreal bandHubRowMaxHeightAt(QWidget* context, qreal width);

// How the pane lays itself out in a given height.
struct BandListPanePlan {
  bool footer = false;
  bool pinned = false;
  bool syncInviteRow = false;
  qreal need = 0;
};

struct BandListPaneInputs {
  QList<Band> bands;
  std::optional<QString> activeBandId;
  // Indexed like `bands`.
  QList<BandRowFacts> facts;
  bool twoPane = true;
  bool busy = false;
  bool inviting = false;
  // The first band is gone upstream (no Sync & invite row).
  bool firstGoneUpstream = false;
  // The list's "Band Hub" focus node; the hub owns it.
  QPointer<FocusNode> focusNode;
  OneShotTimers* timers = nullptr;
  // The size a new pane will stand at, when the hub knows it: its rows are
  // built for it at once rather than at a widget's default size and again.
  QSize size;
  // The highlight moved to band row `index`.
  std::function<void(int index)> onPick;
  // A row tap (see the hub's double-tap rule).
  std::function<void(int index)> onRowTap;
  // Enter on a band row.
  std::function<void(int index)> onActivate;
  // The details button, Right, a long press or a secondary click (narrow
  // layout only).
  std::function<void(int index)> onOpenDetail;
  std::function<void()> onNewBand;
  std::function<void()> onJoinBand;
  std::function<void()> onInvite;
  // The tour ended at the start-or-join stop of the action rows.
  std::function<void()> onFinishTour;
};

class BandListPane : public QWidget {
  Q_OBJECT
 public:
  explicit BandListPane(BandListPaneInputs inputs, QWidget* parent = nullptr);

  // New bands and facts for the same pane: the list, its live rows and its
  // scroll stay, planned at the pane's present size.
  void setInputs(BandListPaneInputs inputs);
  bool twoPane() const { return inputs_.twoPane; }

  // The plan for `height` at the pane's width and text metrics.
  BandListPanePlan planFor(qreal height) const;
  const BandListPanePlan& plan() const { return plan_; }
  KeyboardListNavigatorState* list() const;
  // Moves the list highlight (picking a band row).
  void moveHighlight(int index);

  // What a band row shows; a row built for the same look is kept.
  struct RowLook {
    Band band;
    BandRowFacts facts;
    int index = 0;
    bool active = false;
    bool highlighted = false;
    bool twoPane = false;
    int minimumHeight = 0;
    // The theme colours the row is drawn in.
    std::array<QRgb, 4> ink{};
    friend bool operator==(const RowLook&, const RowLook&) = default;
  };

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* bandRow(int index, bool highlighted);
  QWidget* actionRow(int index, bool highlighted);
  QWidget* syncInviteRow();
  QWidget* pinnedBlock(bool highlighted);
  QWidget* footerNote();
  QWidget* itemAt(QWidget* existing, int index, bool highlighted);
  RowLook rowLook(int index, bool highlighted);
  // The injected timers, else the system's.
  OneShotTimers& timers() const;

  BandListPaneInputs inputs_;
  BandListPanePlan plan_;
  QPointer<KeyboardListNavigatorState> list_;
  QWidget* header_ = nullptr;
  QWidget* footer_ = nullptr;
  std::optional<BandListPanePlan> builtPlan_;
};

}  // namespace qv
