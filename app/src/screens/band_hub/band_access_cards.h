#pragma once

// Two small cards of the detail pane about the user's access to a band:
// the content of the "Rejoin" card (a cloud band this device no longer
// syncs, or whose membership did not carry over), and the card that asks a
// guest contributor to sign in before editing.
//
// Thread: the UI thread.

#include <QWidget>
#include <functional>

class QPushButton;

namespace qv {

struct RejoinSectionInputs {
  bool busy = false;
  // Opens the join dialog with no code filled in.
  std::function<void()> onRejoin{};
};

// The caption and "Rejoin with band code..."; the pane puts it in the
// "Rejoin" card.
class RejoinSection : public QWidget {
  Q_OBJECT
 public:
  explicit RejoinSection(RejoinSectionInputs inputs, QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }

 private:
  QPushButton* button_;
};

struct ContributorSignInPromptInputs {
  bool busy = false;
  // The upgrade chooser without the merge offer.
  std::function<void()> onSignIn{};
};

// The card "You're a Contributor" with "Sign in to start editing".
class ContributorSignInPrompt : public QWidget {
  Q_OBJECT
 public:
  explicit ContributorSignInPrompt(ContributorSignInPromptInputs inputs, QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }

 private:
  QPushButton* button_;
};

}  // namespace qv
