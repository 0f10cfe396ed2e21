#pragma once

// The three small process-wide states through which start-up code and the
// tab shell hand the global menu their application-wide actions: open the
// band hub, open the trash, reset the docked video. Each lives for the
// process; its callbacks are bound once and replaced when bound again.
//
// Thread: the UI thread, like everything here. The states own the
// callbacks they are bound with.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// How the band hub is opened, and the active band's name for its menu row.
class BandMenuState {
 public:
  // Pushes the band hub over a build context.
  using Opener = std::function<void(QWidget* context)>;

  // The one state of the process, unbound on first use.
  static BandMenuState& instance();
  // Back to unbound with no band name (tests).
  void resetForTesting();

  // Start-up binds the opener once; binding again replaces it.
  void bindOpener(Opener opener) { openBandHub_ = std::move(opener); }
  bool hasOpener() const { return bool(openBandHub_); }
  // The home screen sets the active band's name whenever it builds a
  // band's library; none when no band is shown.
  void setBandName(std::optional<QString> name) { bandName_ = std::move(name); }
  const std::optional<QString>& bandName() const { return bandName_; }

  // "Band Hub", or "Band Hub - " followed by the band name.
  QString menuLabel() const;
  // Nothing without an opener, and the tour is then left alone. Otherwise
  // the coach tour advances past its band-hub stop when that is its live
  // stop, and in every other case yields to the pushed route; then the
  // opener runs with `context`. What the opener throws reaches the caller.
  void open(QWidget* context);
  // The keyboard paths' open: nothing at all while the coach tour runs.
  void openFromShortcut(QWidget* context);

 private:
  BandMenuState() = default;

  Opener openBandHub_;
  std::optional<QString> bandName_;
};

// Whether the trash holds something, and how it is opened.
class TrashMenuState {
 public:
  // Pushes the trash over a build context; the task ends when the trash
  // screen is closed. The task must not rely on the opener's captures (a
  // free coroutine given the context does not).
  using Opener = std::function<QCoro::Task<>(QWidget* context)>;

  static TrashMenuState& instance();
  // Back to no items and no opener (tests).
  void resetForTesting();

  // Kept current by the tab shell from the trash's has-items stream.
  void setHasItems(bool hasItems) { hasItems_ = hasItems; }
  bool hasItems() const { return hasItems_; }
  // The tab shell binds the opener; binding again replaces it.
  void bindOpener(Opener opener) { openTrash_ = std::move(opener); }
  bool hasOpener() const { return bool(openTrash_); }

  // The opener's task for `context`, or none when no opener is bound.
  std::optional<QCoro::Task<>> open(QWidget* context);

 private:
  TrashMenuState() = default;

  bool hasItems_ = false;
  Opener openTrash_;
};

// Whether a reference video is docked, and how its position is reset.
class VideoPositionMenuState {
 public:
  static VideoPositionMenuState& instance();
  // Back to unbound (tests).
  void resetForTesting();

  // Start-up binds both; binding again replaces them.
  void bind(std::function<bool()> hasDockedVideo, std::function<void()> resetPosition);
  // hasDockedVideo(), false while unbound.
  bool isAvailable() const;
  // Runs the reset callback when bound; nothing otherwise.
  void reset();

 private:
  VideoPositionMenuState() = default;

  std::function<bool()> hasDockedVideo_;
  std::function<void()> resetPosition_;
};

}  // namespace qv
