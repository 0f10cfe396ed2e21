#pragma once

// The content of the account strip's sign-in popover: the title, the
// consent box and the provider tiles in their stacked layout with the data
// line. The box's value lives only as long as the popover; it always
// starts unchecked.
//
// Thread: the UI thread.

#include <QWidget>
#include <functional>

class QCheckBox;

namespace qv {

class DenseCheckboxRow;
class SignInProviderTiles;

namespace detail {

inline constexpr int kSignInPopoverMinWidth = 280;
inline constexpr int kSignInPopoverMaxWidth = 340;
inline constexpr char16_t kMarketingConsentText[] = u"Email me Quorvella news and offers. Unsubscribe anytime.";

// The dense check box row with the consent text.
class ConsentCheckboxRow : public QWidget {
  Q_OBJECT
 public:
  ConsentCheckboxRow(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  void setValue(bool value);
  QCheckBox* checkBox() const;

 private:
  DenseCheckboxRow* row_;
};

struct SignInPopoverActions {
  std::function<void(bool)> onConsentChanged;
  // Closes the popover; runs before every provider.
  std::function<void()> beforeEach;
  std::function<void()> onGoogle;
  std::function<void()> onApple;
  std::function<void()> onEmail;
};

class SignInPopoverContent : public QWidget {
  Q_OBJECT
 public:
  explicit SignInPopoverContent(SignInPopoverActions actions, QWidget* parent = nullptr);
  bool optIn() const { return optIn_; }
  ConsentCheckboxRow* consent() const { return consent_; }
  SignInProviderTiles* tiles() const { return tiles_; }

 private:
  bool optIn_ = false;
  ConsentCheckboxRow* consent_;
  SignInProviderTiles* tiles_;
};

}  // namespace detail

}  // namespace qv
