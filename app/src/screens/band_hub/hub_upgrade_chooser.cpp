// The guest upgrade chooser: a menu of the three providers and the terms
// line, and what the chosen provider starts.

#include "screens/band_hub/hub_upgrade_chooser.h"
#include "core/background_task.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/band_screen.h"
#include "screens/band_hub/hub_menu_anchor.h"
#include "ui/band_hub_marks.h"
#include "ui/popup_menu_surface.h"
#include "ui/sign_in_provider_tiles.h"
#include "ui/tags/tag_popup.h"

#include <qcoro/qcorofuture.h>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

constexpr int kChooserPadX = 16;
constexpr int kChooserMarkSize = 22;
constexpr int kChooserGap = 12;
constexpr int kChooserRowHeight = 44;
constexpr PopupMenuMetrics kChooserMetrics{
    .padY = 6, .radius = 4, .minWidth = kUpgradeChooserMinWidth, .maxWidth = kUpgradeChooserMaxWidth};

// The last entry: the terms line, never chosen.
class ChooserTermsRow final : public PopupMenuRow {
 public:
  // Has no action and is not enabled for choosing; the line widget inside does the drawing.
  explicit ChooserTermsRow(QWidget* parent) : PopupMenuRow({}, false, kChooserRowHeight, parent) {
    setObjectName(u"upgrade-chooser-terms"_s);
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(kChooserPadX, 4, kChooserPadX, 8);
    line_ = new TermsAgreementLine(Qt::AlignHCenter, false);
    fill->addWidget(line_);
  }
  // Asks for the minimum only, so the long sentence wraps instead of widening the menu.
  int wantedWidth() const override { return kUpgradeChooserMinWidth; }
  // Fits the row to the sentence at the menu's width.
  void fitTo(int width) {
    // At a menu width of 260 the sentence gets 260 - 32 = 228. The 12 added below is the layout's
    // top and bottom margins, 4 + 8, so a text 32 high makes a row of 44.
    const int inner = std::max(1, width - 2 * kChooserPadX);
    const int text = line_->hasHeightForWidth() ? line_->heightForWidth(inner) : line_->sizeHint().height();
    setFixedHeight(text + 12);
  }

 protected:
  void paintContent(QPainter&, const ColorScheme&) override {}

 private:
  TermsAgreementLine* line_;
};

}  // namespace

// Sets up the name, label and mark by provider. The mark is a child widget, placed by hand and
// centred: (44 - 22) / 2 puts it 11 from the top.
ProviderMenuRow::ProviderMenuRow(SignInProvider provider, std::function<void()> choose, QWidget* parent)
    : PopupMenuRow(std::move(choose), true, kChooserRowHeight, parent), provider_(provider) {
  QWidget* mark = nullptr;
  switch (provider) {
    case SignInProvider::google:
      setObjectName(u"upgrade-chooser-google"_s);
      label_ = u"Sign in with Google"_s;
      mark = new GoogleGLogo(kChooserMarkSize, this);
      break;
    case SignInProvider::apple:
      setObjectName(u"upgrade-chooser-apple"_s);
      label_ = u"Sign in with Apple"_s;
      mark = new AppleLogo(kChooserMarkSize, std::nullopt, this);
      break;
    case SignInProvider::email:
      setObjectName(u"upgrade-chooser-email"_s);
      label_ = u"Sign in with Email"_s;
      mark = new EmailMark(kChooserMarkSize, std::nullopt, this);
      setShortcutTooltip(this, {.message = label_, .shortcut = u"Shift+M"_s});
      break;
  }
  setAccessibleName(label_);
  // Lets clicks on the mark reach the row below it.
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark->setGeometry(kChooserPadX, (kChooserRowHeight - kChooserMarkSize) / 2, kChooserMarkSize, kChooserMarkSize);
}

int ProviderMenuRow::wantedWidth() const {
  const qreal text = QFontMetricsF(font()).horizontalAdvance(label_);
  // Padding, mark and gap take 32 + 22 + 12 = 66. A text of 120.4 gives 186.4, rounded up to 187,
  // plus 1 to spare, so 188.
  return static_cast<int>(std::ceil(2 * kChooserPadX + kChooserMarkSize + kChooserGap + text)) + 1;
}

void ProviderMenuRow::paintContent(QPainter& painter, const ColorScheme& s) {
  // The text starts at 16 + 22 + 12 = 50, the same sum wantedWidth reserves, so the two must
  // change together.
  const int left = kChooserPadX + kChooserMarkSize + kChooserGap;
  painter.setPen(s.onSurface);
  painter.setFont(font());
  painter.drawText(QRect(left, 0, std::max(0, width() - left - kChooserPadX), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label_);
}

}  // namespace qv::detail

namespace qv {

// Shows the menu and waits for one answer through a shared promise. A row gives its provider;
// dismissing the popup or destroying the menu gives none, so the waiting coroutine always resumes.
QCoro::Task<std::optional<detail::SignInProvider>> BandScreen::pickSignInProvider(QWidget* context) {
  using detail::SignInProvider;
  auto chosen = std::make_shared<QPromise<std::optional<SignInProvider>>>();
  chosen->start();
  auto finish = [chosen](std::optional<SignInProvider> provider) {
    // The first answer wins. Closing after a choice also leads here with none, and that must not
    // add a second result.
    if (chosen->future().isFinished()) return;
    chosen->addResult(provider);
    chosen->finish();
  };
  TagPopup popup = openTagPopup(context, [finish] { finish(std::nullopt); });
  CloseTagPopup close = popup.close;
  auto* surface = new PopupMenuSurface(popup.barrier, detail::kChooserMetrics, close);
  surface->setObjectName(u"upgrade-chooser"_s);
  // Also when the menu goes with its window.
  QObject::connect(surface, &QObject::destroyed, [finish] { finish(std::nullopt); });
  for (SignInProvider provider : {SignInProvider::google, SignInProvider::apple, SignInProvider::email}) {
    surface->addRow(new detail::ProviderMenuRow(
        provider,
        [finish, close, provider] {
          // Answer first, then close: the other order would let the dismissal answer with none.
          finish(provider);
          close();
        },
        surface));
  }
  auto* terms = new detail::ChooserTermsRow(surface);
  surface->addRow(terms);
  // The order matters: placing the menu settles its width, the terms row then wraps to that width,
  // the menu takes the new height, and only then can the final position be worked out from its
  // size.
  surface->placeAt(context->window(), context->window()->mapToGlobal(QPoint(0, 0)));
  terms->fitTo(surface->width());
  surface->resize(surface->width(), surface->sizeHint().height());
  detail::placeMenuBelow(surface, context);
  // Focus goes to the first row, so the keyboard can be used at once.
  surface->rows().front()->setFocus(Qt::PopupFocusReason);
  QFuture<std::optional<SignInProvider>> answer = chosen->future();
  std::optional<SignInProvider> provider = co_await answer;
  co_return provider;
}

// Starts what was picked, unless the menu was dismissed or the hub or the invoking widget went
// away during the wait. The e-mail dialog opens over the invoker, which is why that is checked
// too; offerMerge goes only to the two link runs.
QCoro::Task<> BandScreen::openUpgradeChooser(QWidget* context, bool offerMerge) {
  QPointer<QWidget> invoker(context);
  QPointer<BandScreen> self(this);
  const std::optional<detail::SignInProvider> provider = co_await pickSignInProvider(context);
  if (!self || !invoker || !provider) co_return;
  switch (*provider) {
    case detail::SignInProvider::email: co_await openEmailCodeDialog(invoker, true); break;
    case detail::SignInProvider::apple: co_await linkApple(offerMerge); break;
    case detail::SignInProvider::google: co_await linkGoogle(offerMerge); break;
  }
}

}  // namespace qv
