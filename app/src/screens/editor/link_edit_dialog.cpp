/*
 * Asks for one link in a text field, helps the user to get it right, and answers the text to save.
 * LinkEditForm works in two ways, chosen by options_.kind: with a kind it offers the clipboard's
 * link and previews the Spotify or YouTube page, without one it rewrites and checks a shared
 * recording's link. Each edit passes through textChanged, which drops what no longer holds, and
 * refreshViews then draws the widgets from the remaining state. Lookups run as detached coroutines
 * that hold a guarded pointer to the form and report through its take methods, which refuse
 * answers the field has moved on from. LinkPreviewRow draws what is known of the link so far.
 */
#include "screens/editor/link_edit_dialog.h"

#include "core/background_task.h"
#include "core/text.h"
#include "keyboard/one_shot_timers.h"
#include "reference/audio_url_guard.h"
#include "screens/editor/clipboard_autofill_on_resume.h"
#include "ui/artwork/cover_resize_image.h"
#include "ui/artwork/disk_cached_network_image.h"
#include "ui/artwork/generated_art.h"
#include "ui/dialog_route.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/open_docs_link.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/view_assets.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr std::chrono::milliseconds kSpotifyPreviewDelay{500};
constexpr int kCoverSize = 40;
constexpr int kCoverRadius = 6;
constexpr int kSpinnerSize = 16;

QString kindName(LinkPreviewKind kind) { return kind == LinkPreviewKind::spotify ? u"Spotify"_s : u"YouTube"_s; }

QLabel* sizedLabel(const QString& text, qreal pointSize, QFont::Weight weight, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

void setMuted(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, themeForPainting(label).scheme.onSurfaceVariant);
  label->setPalette(palette);
}

// The turning ring shown while nothing is known of the link.
class SmallSpinner final : public QWidget {
 public:
  explicit SmallSpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSpinnerSize, kSpinnerSize);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      // Twelve ticks of 30 degrees at 80 ms each make one turn in about a second; the remainder
      // keeps the angle below 360.
      angle_ = (angle_ + 30) % 360;
      update();
    });
    timer->start(80);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeForPainting(this).accent(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start angle
    // makes the ring turn clockwise. The arc covers 270 degrees and leaves a quarter open. The
    // inset keeps the 2-pixel pen inside the widget.
    painter.drawArc(rect().adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
  }

 private:
  int angle_ = 0;
};

// The 40-pixel cover with rounded corners: the thumbnail once loaded, else
// generated artwork.
class PreviewCover final : public QWidget {
 public:
  PreviewCover(const QString& seed, QWidget* parent) : QWidget(parent) {
    setFixedSize(kCoverSize, kCoverSize);
    art_ = new GeneratedArt(seed, kCoverSize, this);
  }
  void setPicture(QImage picture) {
    picture_ = std::move(picture);
    // The artwork is a child widget and is painted over this one, so it must be hidden for the
    // picture to be seen. A null picture brings it back.
    art_->setVisible(picture_.isNull());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), kCoverRadius, kCoverRadius);
    painter.setClipPath(clip);
    // Cropped to fill the square.
    const QSize filled = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    // The offsets are zero or negative, which centres the picture and cuts off what overhangs. A
    // 480 by 360 thumbnail is scaled to 53 by 40 and drawn from x = -6, losing 6 pixels on the
    // left and 7 on the right.
    painter.drawImage(QRect(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled),
                      picture_);
  }

 private:
  GeneratedArt* art_;
  QImage picture_;
};

// Runs beyond the call that started it, so the address is a copy and the cover a guarded pointer:
// the row may have been rebuilt and the cover deleted before the picture arrives.
QCoro::Task<> loadCover(QPointer<PreviewCover> cover, QString url, qreal ratio) {
  std::shared_ptr<const ImageSource> source =
      coverResizeImage(std::make_shared<DiskCachedNetworkImage>(url), kCoverSize, ratio);
  std::optional<QImage> picture;
  QCoro::Task<std::optional<QImage>> loading = ImageCache::instance().pictureOrNone(std::move(source));
  try {
    picture = co_await std::move(loading);
  } catch (...) {
    // A thumbnail that cannot be loaded leaves the generated artwork.
  }
  if (cover && picture) cover->setPicture(*picture);
}

QCoro::Task<> openGuide(QWidget* context) {
  QCoro::Task<bool> opening = openDocsLink(context, u"/user-guide/shared-audio/"_s);
  co_await std::move(opening);
}

// The form starts these coroutines and they call its methods back, so they are declared before the
// class and defined after it. Their parameters are taken by value because they are used after the
// caller has returned.
class LinkEditForm;

QCoro::Task<> fetchPreviewInto(QPointer<LinkEditForm> form, QString address, LinkPreviewKind kind,
                               std::shared_ptr<SpotifyMetadataService> spotify,
                               std::shared_ptr<YoutubeMetadataService> youtube);
QCoro::Task<> checkAudioInto(QPointer<LinkEditForm> form, QString address, int generation,
                             std::chrono::milliseconds limit, QNetworkAccessManager* client);
QCoro::Task<> autofillFromClipboard(QPointer<LinkEditForm> form, LinkPreviewKind kind);

// The dialog's body and its state.
class LinkEditForm final : public QWidget {
 public:
  // Builds only the widgets that the chosen way of working needs; the others stay null. error_ and
  // clipboardMark_ exist in both.
  LinkEditForm(LinkEditDialogOptions options, DialogCloser<QString> closer)
      : options_(std::move(options)), closer_(std::move(closer)) {
    setObjectName(u"link-edit-form"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!options_.kind) {
      QLabel* caption = plainLabel(
          u"Your band's own recording (a rehearsal, a demo) from Dropbox, Google Drive or OneDrive. Plays on every "
          u"bandmate's device."_s,
          this);
      caption->setWordWrap(true);
      column->addWidget(caption);
      column->addSpacing(6);
    }
    column->addWidget(plainLabel(options_.kind ? options_.title : u"Share link"_s, this));
    field_ = new QLineEdit();
    field_->setObjectName(u"link-edit-field"_s);
    field_->setPlaceholderText(options_.hint);
    field_->setText(options_.initialValue);
    // The filter sees the field's events before the field handles them, which is how textChanged
    // later knows the selection that an edit replaced.
    field_->installEventFilter(this);
    column->addWidget(new TextEntryShortcutGuard(field_, false, this));
    error_ = plainLabel(QString(), this);
    error_->setObjectName(u"link-edit-error"_s);
    error_->setWordWrap(true);
    column->addWidget(error_);
    if (!options_.kind) {
      checkStatus_ = plainLabel(QString(), this);
      checkStatus_->setObjectName(u"link-edit-check-status"_s);
      checkStatus_->setWordWrap(true);
      column->addWidget(checkStatus_);
      auto* howTo = new QPushButton(u"How to share a recording ↗"_s, this);
      howTo->setObjectName(u"link-edit-how-to"_s);
      howTo->setFlat(true);
      howTo->setToolTip(u"How to share a recording"_s);
      connect(howTo, &QPushButton::clicked, this,
              [this] { runDetached(this, u"Shared audio guide"_s, openGuide(this)); });
      column->addWidget(howTo, 0, Qt::AlignLeft);
    }
    clipboardMark_ = plainLabel(u"Pasted from clipboard"_s, this);
    clipboardMark_->setObjectName(u"link-edit-clipboard-mark"_s);
    column->addWidget(clipboardMark_);
    if (options_.kind) {
      warning_ = plainLabel(
          u"Doesn't look like a "_s + kindName(*options_.kind) + u" link, but you can save it anyway"_s, this);
      warning_->setObjectName(u"link-edit-warning"_s);
      warning_->setWordWrap(true);
      column->addWidget(warning_);
      previewGap_ = new QWidget(this);
      previewGap_->setFixedHeight(10);
      column->addWidget(previewGap_);
      preview_ = new LinkPreviewRow(std::nullopt, this);
      column->addWidget(preview_);
    }
    if (options_.secondaryAction && !options_.secondaryActionActivator.isEmpty()) {
      auto* shortcut = new QShortcut(options_.secondaryActionActivator, this);
      // The shortcut works only while the focus is in this form or one of its children.
      shortcut->setContext(Qt::WidgetWithChildrenShortcut);
      connect(shortcut, &QShortcut::activated, this, [this] { options_.secondaryAction(); });
    }
    // Connected after the initial value was set, so filling the field above does not count as an
    // edit.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { textChanged(text); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
    lastText_ = field_->text();
    if (options_.kind) {
      resume_ = std::make_unique<ClipboardAutofillOnResume>([this] { recheckClipboardOnResume(); });
      resume_->startClipboardAutofillOnResume();
      // A field with a link shows its preview at once. An empty one asks for the clipboard's link,
      // but only after the first frame, so that reading does not hold up the dialog's appearance.
      if (!options_.initialValue.isEmpty()) {
        syncPreview();
      } else {
        afterFirstFrame(this, [this] { recheckClipboardOnResume(); });
      }
    }
    refreshViews();
  }

  // Both can call back into the form, so they go first. Left to the usual reverse order of
  // destruction, the texts and results declared after them would be destroyed while they still
  // existed.
  ~LinkEditForm() override {
    resume_.reset();
    previewTimer_.reset();
  }

  // With a kind, saving closes at once. A shared recording's link may need two saves: the first
  // one starts the check and keeps the dialog open, the second one with the same address closes
  // it, whether or not the check has answered.
  void save() {
    const QString trimmed = trimUnicode(field_->text());
    if (options_.kind) {
      if (trimmed.isEmpty()) {
        // An empty string means the link was cleared, which differs from the missing value that a
        // cancelled dialog gives.
        closer_.close(QString());
        return;
      }
      // Text that is not recognised as a link of this kind is saved as typed, without the spaces
      // around it, as the warning promises.
      closer_.close(canonicalLinkUrl(*options_.kind, trimmed).value_or(trimmed));
      return;
    }
    const QString rewritten = rewriteSharedAudioLink(trimmed);
    if (const std::optional<QString> rejection = audioUrlRejection(rewritten)) {
      // The message stays until the next edit, when textChanged clears it.
      errorText_ = *rejection;
      field_->setFocus(Qt::OtherFocusReason);
      refreshViews();
      return;
    }
    // This must come before the check is started: setting the text runs textChanged, which forgets
    // the checked address and raises the generation, and would so discard a check already under
    // way.
    if (field_->text() != rewritten) putText(rewritten);
    // An empty address has nothing to check, and one already sent to the check is not sent again;
    // both go straight on to closing.
    if (!rewritten.isEmpty() && rewritten != checkedAddress_) {
      checkedAddress_ = rewritten;
      checkResult_.reset();
      field_->setFocus(Qt::OtherFocusReason);
      // The new number is handed to the check, and takeCheck accepts only the answer that carries
      // the latest one.
      ++checkGeneration_;
      runDetached(
          this, u"Shared audio check"_s,
          checkAudioInto(this, rewritten, checkGeneration_, options_.audioCheckLimit, options_.audioCheckClient));
      refreshViews();
      return;
    }
    closer_.close(rewritten);
  }

  void cancel() { closer_.dismiss(); }

  void recheckClipboardOnResume() {
    if (options_.kind) runDetached(this, u"Link clipboard check"_s, autofillFromClipboard(this, *options_.kind));
  }

  // The clipboard's link, taken while the field still holds the initial
  // value.
  void takeClipboardLink(const QString& link) {
    // Only an untouched field is filled, so nothing the user typed is replaced. Once filled, the
    // field no longer holds the initial value, and a later return to the app does not fill it
    // again.
    if (link == options_.initialValue || field_->text() != options_.initialValue) return;
    // Set before the text is, because textChanged compares the two and refreshes the views during
    // putText. The other way round the mark would stay hidden.
    clipboardFilled_ = link;
    putText(link);
  }

  void takePreview(const QString& address, LinkPreviewData data) {
    // A lookup is not stopped when the link changes, so a late answer for an earlier address is
    // dropped here.
    if (previewAddress_ != address) return;
    previewData_ = std::move(data);
    refreshViews();
  }

  void takeCheck(const QString& address, int generation, SharedAudioLinkStatus status) {
    // The address alone would not do: after an edit and its undoing the text is the same again,
    // but the check begun before it has an older generation and is ignored.
    if (generation != checkGeneration_ || trimUnicode(field_->text()) != address) return;
    checkResult_ = status;
    refreshViews();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_) {
      if (event->type() == QEvent::InputMethod) {
        // A non-empty pre-edit string means an input method is still composing, and textChanged
        // must not rewrite the text under it.
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
      } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease ||
                 event->type() == QEvent::FocusIn) {
        // By the time textChanged runs the replaced selection is gone, so its length is noted at
        // the events that come before an edit.
        selectionLength_ = field_->selectedText().size();
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  void putText(const QString& text) {
    field_->setText(text);
    field_->setCursorPosition(static_cast<int>(text.size()));
  }

  void textChanged(const QString& text) {
    // How many characters the edit put in, counting those it replaced: with 6 characters of which
    // 4 are selected, pasting 30 leaves 32, and 32 - 6 + 4 = 30. Typing one character over the
    // same selection leaves 3, which gives 1.
    const qsizetype inserted = text.size() - lastText_.size() + selectionLength_;
    lastText_ = text;
    selectionLength_ = 0;
    if (!options_.kind) {
      // Any edit makes a running check out of date and asks for a new one at the next save, even
      // if the text later returns to the same address.
      ++checkGeneration_;
      checkedAddress_.reset();
      checkResult_.reset();
      errorText_.clear();
      // More than one character at once is taken as a paste, and only then is the link rewritten;
      // doing it while the user types would change the text under the cursor.
      if (inserted > 1 && !composing_ && !putting_) {
        const QString rewritten = rewriteSharedAudioLink(trimUnicode(text));
        if (rewritten != text) {
          // putText comes back into this method through the field's signal. The flag stops that
          // inner call from rewriting again, while it still sets lastText_ to the rewritten text.
          putting_ = true;
          putText(rewritten);
          putting_ = false;
        }
      }
    }
    // Once the text differs, the mark is gone for good: typing the same link again does not bring
    // it back.
    if (clipboardFilled_ && text != *clipboardFilled_) clipboardFilled_.reset();
    // A Spotify link is looked up after a pause of half a second, a YouTube link at once. The
    // timer is replaced at each edit, and its callback reads the field when it fires, not the text
    // of the edit that started it.
    if (options_.kind == LinkPreviewKind::spotify) {
      previewTimer_ = (options_.timers ? *options_.timers : systemTimers())
                          .start(kSpotifyPreviewDelay, [self = QPointer<LinkEditForm>(this)] {
                            if (self) self->syncPreview();
                          });
    } else if (options_.kind) {
      syncPreview();
    }
    refreshViews();
  }

  void syncPreview() {
    if (!options_.kind) return;
    const std::optional<QString> address = canonicalLinkUrl(*options_.kind, field_->text());
    // Edits that lead to the same canonical address end here, so they neither fetch again nor
    // clear the preview on show.
    if (address == previewAddress_) return;
    // Stored before the fetch starts, since takePreview compares its answer with it. No address
    // means the text is not a link of this kind, and the preview is hidden.
    previewAddress_ = address;
    // Shows what can be told from the address alone until the fetch answers; with nothing to tell,
    // the row shows its spinner.
    previewData_ = address ? initialLinkPreview(*options_.kind, *address) : std::nullopt;
    if (address) {
      runDetached(this, u"Link preview"_s,
                  fetchPreviewInto(this, *address, *options_.kind, options_.spotifyMetadataService,
                                   options_.youtubeMetadataService));
    }
    refreshViews();
  }

  // Draws everything from the current state and changes none of it, so it can be called after any
  // change. The error colour is read from the theme each time.
  void refreshViews() {
    const QColor errorColour = themeForPainting(this).scheme.error;
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, errorColour);
    error_->setPalette(errorPalette);
    error_->setText(errorText_);
    error_->setVisible(!errorText_.isEmpty());
    if (checkStatus_) {
      // Three cases: no address sent to the check hides the line, an address without a result
      // reads as being checked, and a result gives its own message. A result without a message
      // hides the line again.
      const std::optional<QString> message = !checkedAddress_ ? std::nullopt
                                             : checkResult_
                                                 ? sharedAudioStatusMessage(checkResult_, *checkedAddress_)
                                                 : std::optional<QString>(u"Checking link… You can save now."_s);
      checkStatus_->setText(message.value_or(QString()));
      checkStatus_->setVisible(message.has_value());
    }
    clipboardMark_->setVisible(clipboardFilled_ && field_->text() == *clipboardFilled_);
    if (warning_) {
      warning_->setPalette(errorPalette);
      // The warning and the preview exclude each other: one needs a missing preview address, the
      // other a present one. An empty field shows neither.
      warning_->setVisible(!trimUnicode(field_->text()).isEmpty() && !previewAddress_);
      previewGap_->setVisible(previewAddress_.has_value());
      preview_->setVisible(previewAddress_.has_value());
      // setData builds the row anew, so it is called only for changed data; otherwise each
      // keystroke would restart the spinner or load the cover again.
      if (preview_->data() != previewData_) preview_->setData(previewData_);
    }
  }

  LinkEditDialogOptions options_;
  DialogCloser<QString> closer_;
  QLineEdit* field_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* checkStatus_ = nullptr;
  QLabel* clipboardMark_ = nullptr;
  QLabel* warning_ = nullptr;
  QWidget* previewGap_ = nullptr;
  LinkPreviewRow* preview_ = nullptr;
  std::unique_ptr<ClipboardAutofillOnResume> resume_;
  std::unique_ptr<OneShotTimer> previewTimer_;
  QString errorText_;
  // The address save() last sent to the check. While it is set, saving the same address again
  // closes the dialog; an edit resets it.
  std::optional<QString> checkedAddress_;
  std::optional<SharedAudioLinkStatus> checkResult_;
  // Raised by each edit and by each new check, so an answer can be matched to the check that asked
  // for it.
  int checkGeneration_ = 0;
  std::optional<QString> previewAddress_;
  // Empty while previewAddress_ is set means that nothing is known of the link yet.
  std::optional<LinkPreviewData> previewData_;
  std::optional<QString> clipboardFilled_;
  QString lastText_;
  // The selected length before the edit to come; textChanged uses it once and sets it back to 0.
  qsizetype selectionLength_ = 0;
  bool composing_ = false;
  bool putting_ = false;
};

QCoro::Task<> fetchPreviewInto(QPointer<LinkEditForm> form, QString address, LinkPreviewKind kind,
                               std::shared_ptr<SpotifyMetadataService> spotify,
                               std::shared_ptr<YoutubeMetadataService> youtube) {
  // Without both services nothing is fetched, and the row keeps the preview worked out from the
  // address.
  if (!spotify || !youtube) co_return;
  // The services are passed on by reference; the shared pointers held by this coroutine keep them
  // alive until the answer is there, even if the dialog closes first.
  QCoro::Task<LinkPreviewData> fetching = fetchLinkPreview(address, kind, *spotify, *youtube);
  LinkPreviewData data = co_await std::move(fetching);
  if (form) form->takePreview(address, std::move(data));
}

QCoro::Task<> checkAudioInto(QPointer<LinkEditForm> form, QString address, int generation,
                             std::chrono::milliseconds limit, QNetworkAccessManager* client) {
  // The starting value is also the answer after a failure, so the form hears of each check that
  // ends, and the line does not stay at "Checking link".
  SharedAudioLinkStatus status = SharedAudioLinkStatus::unavailable;
  QCoro::Task<SharedAudioLinkStatus> checking = checkSharedAudioLink(address, client, limit);
  try {
    status = co_await std::move(checking);
  } catch (...) {
    // Any failure counts as a link whose kind cannot be told.
  }
  if (form) form->takeCheck(address, generation, status);
}

QCoro::Task<> autofillFromClipboard(QPointer<LinkEditForm> form, LinkPreviewKind kind) {
  QCoro::Task<std::optional<QString>> reading = clipboardLinkFor(kind);
  const std::optional<QString> link = co_await std::move(reading);
  // Without a suitable link in the clipboard, or with the dialog closed meanwhile, the field is
  // left alone.
  if (form && link) form->takeClipboardLink(*link);
}

}  // namespace

// Answers the saved text, which may be empty when the link was cleared, or no value when the
// dialog was cancelled.
QCoro::Task<std::optional<QString>> showLinkEditDialog(QWidget* context, LinkEditDialogOptions options) {
  const QIcon searchIcon = viewIconOf(ViewIcon::search, 18, themeForPainting(context).scheme.onSurface,
                                      context ? context->devicePixelRatioF() : 1.0);
  QCoro::Task<std::optional<QString>> asked =
      showDialogRoute<QString>(context, [options, searchIcon](DialogCloser<QString> closer) -> QWidget* {
        auto* form = new LinkEditForm(options, closer);
        // The dialog's buttons call the form through a guarded pointer, so a press that comes
        // after the form is gone does nothing.
        QPointer<LinkEditForm> guard(form);
        QvDialogSpec spec;
        spec.title = options.title;
        spec.content = form;
        spec.confirmLabel = u"Save"_s;
        // Ctrl+Enter confirms from the dialog; plain Enter in the field reaches the same save()
        // through returnPressed.
        spec.confirmKey = DialogConfirmKey::ctrlEnter;
        spec.onConfirm = [guard] {
          if (guard) guard->save();
        };
        spec.onCancel = [guard] {
          if (guard) guard->cancel();
        };
        if (options.secondaryAction) {
          spec.secondaryAction = DialogSecondaryAction{.label = options.secondaryActionLabel + u"..."_s,
                                                       .icon = searchIcon,
                                                       .onPressed = options.secondaryAction,
                                                       .tooltip = options.secondaryActionTooltip,
                                                       .shortcutLabel = options.secondaryActionShortcut};
        }
        spec.width = QvDialogWidth::form;
        spec.autofocus = true;
        return new QvDialog(std::move(spec));
      });
  std::optional<QString> text = co_await std::move(asked);
  co_return text;
}

// --- The preview row ---

LinkPreviewRow::LinkPreviewRow(std::optional<LinkPreviewData> data, QWidget* parent)
    : QWidget(parent), data_(std::move(data)) {
  setObjectName(u"link-preview-row"_s);
  // The layout must exist before rebuild(), which fetches it from the widget and treats it as a
  // QHBoxLayout.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  rebuild();
}

void LinkPreviewRow::setData(std::optional<LinkPreviewData> data) {
  data_ = std::move(data);
  rebuild();
}

// A missing title and an empty one differ: missing means the lookup is still running, empty means
// it ended without a title.
QString LinkPreviewRow::titleText() const {
  if (!data_) return u"Looking up..."_s;
  if (!data_->title) return u"Looking up title..."_s;
  if (data_->title->isEmpty()) return u"Title unavailable"_s;
  return *data_->title;
}

// Throws away all the widgets and makes new ones, since the row with a spinner and the row with a
// cover share none.
void LinkPreviewRow::rebuild() {
  QLayout* row = layout();
  while (QLayoutItem* item = row->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so each is deleted by itself. The
    // widget goes later, from the event loop, and a cover still loading notices through its
    // guarded pointer.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (!data_) {
    row->addWidget(new SmallSpinner(this));
    QLabel* looking = sizedLabel(titleText(), 12, QFont::Normal, this);
    setMuted(looking);
    row->addWidget(looking);
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    return;
  }
  // The artwork's seed is made of the texts, so the same title and subtitle give the same seed.
  // The bar keeps the two apart: "ab" with "c" differs from "a" with "bc".
  const QString seed = data_->title.value_or(QString()) + u'|' + data_->subtitle.value_or(QString());
  auto* cover = new PreviewCover(seed, this);
  row->addWidget(cover);
  if (data_->thumbnailUrl && !data_->thumbnailUrl->isEmpty()) {
    runDetached(this, u"Link preview cover"_s, loadCover(cover, *data_->thumbnailUrl, devicePixelRatioF()));
  }
  auto* texts = new QWidget(this);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QLabel* title = sizedLabel(titleText(), 14, QFont::DemiBold, texts);
  title->setObjectName(u"link-preview-title"_s);
  // The label's own width is ignored, so a long title is cut to the room the row has instead of
  // widening the dialog. The subtitle does the same.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(title);
  if (data_->subtitle && !data_->subtitle->isEmpty()) {
    QLabel* subtitle = sizedLabel(*data_->subtitle, 12, QFont::Normal, texts);
    subtitle->setObjectName(u"link-preview-subtitle"_s);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMuted(subtitle);
    column->addWidget(subtitle);
  }
  // The stretch gives the texts all the width beside the cover, which they need because their
  // labels ask for none themselves.
  static_cast<QHBoxLayout*>(row)->addWidget(texts, 1);
}

}  // namespace qv
