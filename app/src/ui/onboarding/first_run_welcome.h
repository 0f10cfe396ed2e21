#pragma once

// Three small pieces of the first run: the welcome dialog that greets the
// user while the sample band is prepared, the reveal gate through which the
// song list tells the home view that the library was drawn, and the card
// that fills the song list of a band without songs with three doorways.
//
// Thread: the UI thread.

#include "ui/foundation/scope.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;

namespace qv {

class BusyIndicator;
class FocusNode;
class IconView;
class KeyboardListNavigatorState;

// The first-run preparation the welcome dialog waits for.
using FirstRunPreparation = std::function<QCoro::Task<>()>;

// Shows "Welcome to Quorvella" over the navigator nearest `context`: a
// click beside it does nothing; "Start the tour", Enter and Escape all run
// the start, which turns the button into a spinner, ignores further presses
// and keys, waits for `preparation` and closes the dialog whether it
// succeeded or failed (a failure is logged as "First-run Tour seed failed:
// " with the error and its stack). Completes when the dialog has closed.
// Throws StateError when no navigator stands above `context`.
QCoro::Task<> showFirstRunWelcomeDialog(QWidget* context, FirstRunPreparation preparation);

// A scope around the library the home view shows: the song list tells it
// how many songs it drew. Changing the callback rebuilds nothing.
class FirstRunRevealGate : public Scope {
  Q_OBJECT
 public:
  FirstRunRevealGate(QWidget* host, std::function<void(int songCount)> onLibraryRendered);

  void setOnLibraryRendered(std::function<void(int songCount)> callback) { onLibraryRendered_ = std::move(callback); }

  // Calls the nearest gate's callback with `songCount`, without depending on
  // the gate; nothing outside a gate.
  static void markLibraryRendered(const QWidget* context, int songCount);

 private:
  std::function<void(int)> onLibraryRendered_;
};

struct EmptyBandWelcomeCardActions {
  // Row 0: a new song.
  std::function<void()> onAddSong;
  // Row 1: adds the sample songs; awaited.
  std::function<QCoro::Task<>()> onExploreSamples;
  // Row 2: the band hub.
  std::function<void()> onOpenBandHub;
};

// The song list of a band without songs: "Your songbook starts here" over
// three doorways (a keyboard list on `listFocusNode`; Up and Down move the
// highlight, Enter or a click runs the row), the import line and the tip.
class EmptyBandWelcomeCard : public QWidget {
  Q_OBJECT
 public:
  EmptyBandWelcomeCard(FocusNode* listFocusNode, EmptyBandWelcomeCardActions actions, QWidget* parent = nullptr);

  // Runs row `row`: the action of row 0 or 2; for row 1, unless samples are
  // being added already, the explore action with the row's spinner shown
  // until it ends. The explore action's error reaches the caller.
  QCoro::Task<> activate(int row);
  bool isExploring() const { return exploring_; }
  KeyboardListNavigatorState* navigator() const { return navigator_; }

 protected:
  // A new theme, or a new place under another, restyles the texts and the
  // glyph, which hold colours of their own.
  bool event(QEvent* event) override;

 private:
  void restyle();
  void rebuildRows();
  QWidget* buildRow(QWidget* existing, int index, bool highlighted);
  void runRow(int row);

  QPointer<FocusNode> listFocusNode_;
  EmptyBandWelcomeCardActions actions_;
  bool exploring_ = false;
  KeyboardListNavigatorState* navigator_ = nullptr;
  IconView* sparkle_;
  QLabel* title_;
  QLabel* tagline_;
  QLabel* import_;
  QLabel* tip_;
};

}  // namespace qv
