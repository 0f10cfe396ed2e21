#pragma once

// The block with which a signed-out user picks how to sign in: three equal
// compact tiles (Google, Apple, e-mail; G, Shift+A, Shift+M while the focus
// is inside the block) and TermsAgreementLine, stacked or side by side. It
// decides nothing: each choice runs the host's before-each callback, then
// the provider's.
//
// Tab order: the tile row, then the terms line's links; a host puts one
// control between them with placeBetweenTilesAndTerms (the sign-in
// popover's consent checkbox).
//
// Thread: the UI thread.

#include "ui/url_links.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

class FocusNode;
class ProviderSignInButton;
class ShortcutLayer;
struct AppTheme;

// The maker's web site, which holds the data, terms and privacy pages: the
// environment's webSiteUrl without a trailing slash.
QString termsSiteBase();

// What the user agrees by: "signing in" or "joining" (a band).
enum class TermsWording { signingIn, joining };

// The runs of the terms sentence for the site at `siteBase`, with the data
// assurance first when `showDataLine`:
//   "Your songs stay on this device" -> <site>/your-data/  (data line only)
//   ", with an encrypted backup only you can read. "        (data line only)
//   "By signing in you agree to the " "Terms" -> <site>/terms/ " and "
//   "Privacy Policy" -> <site>/privacy/ "."
// ("By joining ..." with the joining wording). Pure.
std::vector<UrlTextPart> termsAgreementParts(bool showDataLine, const QString& siteBase,
                                             TermsWording wording = TermsWording::signingIn);

// The terms sentence in the dialog caption style, its links opening in the
// browser; on the site at `siteBase` (a test's loopback), else at
// termsSiteBase().
class TermsAgreementLine : public QWidget {
  Q_OBJECT
 public:
  TermsAgreementLine(Qt::Alignment alignment, bool showDataLine, std::optional<QString> siteBase = std::nullopt,
                     TermsWording wording = TermsWording::signingIn, QWidget* parent = nullptr);

  UrlLinkParagraph* paragraph() const { return paragraph_; }
  // The first link's focus stop (the data link, else "Terms").
  QWidget* firstLink() const;

 private:
  UrlLinkParagraph* paragraph_;
  bool showDataLine_;
};

struct SignInProviderTilesOptions {
  bool showDataLine = false;
  // Shown above the terms line (stacked: above the tiles); taken.
  QWidget* heading = nullptr;
  bool sideBySide = false;
  std::function<void()> beforeEach{};
  std::function<void()> onGoogle{};
  std::function<void()> onApple{};
  std::function<void()> onEmail{};
  bool autofocusGoogle = false;
  // Given to the Google tile; not owned.
  FocusNode* googleFocusNode = nullptr;
  // Object names of the three tiles, so that a host can find each.
  QString googleKey = QStringLiteral("sign-in-google");
  QString appleKey = QStringLiteral("sign-in-apple");
  QString emailKey = QStringLiteral("sign-in-email");
  // Passed to TermsAgreementLine.
  std::optional<QString> siteBase{};
};

class SignInProviderTiles : public QWidget {
  Q_OBJECT
 public:
  explicit SignInProviderTiles(SignInProviderTilesOptions options, QWidget* parent = nullptr);

  ProviderSignInButton* googleTile() const { return google_; }
  ProviderSignInButton* appleTile() const { return apple_; }
  ProviderSignInButton* emailTile() const { return email_; }
  TermsAgreementLine* termsLine() const { return terms_; }
  QWidget* heading() const { return heading_; }

  // Puts `control` in the tab order after the e-mail tile and before the
  // terms line's first link.
  void placeBetweenTilesAndTerms(QWidget* control);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Tiles, the control between, links: again after a move in the tree,
  // which reorders the focus chain.
  void chainTraversal();

  enum class Provider { google, apple, email };
  void choose(Provider provider);
  void applyTheme(const AppTheme& theme);

  SignInProviderTilesOptions options_;
  QWidget* heading_ = nullptr;
  ProviderSignInButton* google_ = nullptr;
  ProviderSignInButton* apple_ = nullptr;
  ProviderSignInButton* email_ = nullptr;
  TermsAgreementLine* terms_ = nullptr;
  ShortcutLayer* keys_ = nullptr;
  QPointer<QWidget> between_;
};

}  // namespace qv
