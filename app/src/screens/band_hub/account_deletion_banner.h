#pragma once

// The banner across the band hub while an accepted account deletion is
// followed: "Deletion requested" until the server completes it, then
// "Account deleted" with a close button; "Erase local data" until the
// library left on this device was erased. The hub's members that drive it
// are in account_deletion_banner.cpp.
//
// Thread: the UI thread.

#include "account/account_deletion_request.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace qv {

class IconButton;
class IconView;

// Below this width times the text scale the buttons go under the text.
inline constexpr int kAccountDeletionBannerStackWidth = 400;

inline constexpr char16_t kLocalDataErasedText[] = u"Local data erased from this device.";

struct AccountDeletionBannerInputs {
  AccountDeletionStage stage = AccountDeletionStage::requested;
  // "Erase local data"; empty: no button.
  std::function<void()> onErase{};
  // The close button, shown at stage complete.
  std::function<void()> onDismiss{};
  bool localDataErased = false;
  // Both buttons disabled.
  bool busy = false;
};

// The banner's title and text for its inputs.
QString accountDeletionBannerTitle(const AccountDeletionBannerInputs& inputs);
QString accountDeletionBannerText(const AccountDeletionBannerInputs& inputs);

class AccountDeletionBanner : public QWidget {
  Q_OBJECT
 public:
  explicit AccountDeletionBanner(AccountDeletionBannerInputs inputs, QWidget* parent = nullptr);

  void setInputs(AccountDeletionBannerInputs inputs);
  const AccountDeletionBannerInputs& inputs() const { return inputs_; }

  QString title() const;
  QString text() const;
  // Null while not shown.
  QPushButton* eraseButton() const;
  IconButton* dismissButton() const;
  // The buttons stand below the text.
  bool stacked() const { return stacked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  // Puts the buttons beside or below the text for the width.
  void arrange();

  AccountDeletionBannerInputs inputs_;
  IconView* icon_;
  QLabel* title_;
  QLabel* text_;
  QPushButton* erase_;
  IconButton* dismiss_;
  QWidget* textColumn_;
  QWidget* buttons_;
  QGridLayout* grid_;
  bool stacked_ = false;
  bool arranged_ = false;
};

}  // namespace qv
