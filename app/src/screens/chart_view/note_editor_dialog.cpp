/*
 * Builds the dialog in which one chart note is typed, and turns each way of closing it into a
 * result or none. The state widget holds the field, the error label and the visibility;
 * showNoteEditorDialog puts it into a QvDialog and gives it two callbacks, so that a key press or
 * a flip inside the content reaches the frame. Save, move and delete read the field and the
 * visibility at the moment they are pressed, then close through the shared DialogCloser. The
 * callbacks are set last, because the title update needs a pointer to the finished dialog.
 */
#include "screens/chart_view/note_editor_dialog.h"

#include "keyboard/action.h"
#include "keyboard/key_texts.h"
#include "records/entity_limits.h"
#include "ui/dialog_route.h"
#include "ui/form_controls.h"
#include "ui/keyboard/dialog_actions.h"
#include "ui/keyboard/shortcut_layer.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/view_assets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {
namespace detail {
namespace {

constexpr int kNoteFieldMinLines = 3;
constexpr int kNoteFieldMaxLines = 8;
// The limit is written out in the text, while save compares against kNoteBodyLimit, so the two
// must be changed together.
const QString kNoteTooLongMessage = u"Note is too long. Limit is 2000 characters."_s;

}  // namespace

// The editor's content: the note field with its hint and error, and the
// visibility toggle while sharing is allowed. Holds the text, the
// visibility and the error; the dialog asks it on every action.
class NoteEditorDialogState final : public ShortcutLayer {
 public:
  NoteEditorDialogState(bool sharingAllowed, const NoteEditorOptions& options)
      : sharingAllowed_(sharingAllowed), visibility_(options.initialVisibility) {
    setObjectName(u"note-editor"_s);
    auto* inner = new QWidget(this);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new QLabel(u"Note"_s, inner);
    caption->setObjectName(u"note-editor-label"_s);
    column->addWidget(caption);
    controller_ = new QPlainTextEdit(inner);
    controller_->setObjectName(u"note-editor-field"_s);
    controller_->setPlainText(options.initial);
    controller_->setTabChangesFocus(true);
    // The filter sees key presses before the field does, which is what lets eventFilter take
    // Ctrl+Enter away from it.
    controller_->installEventFilter(this);
    caption->setBuddy(controller_);
    // Connected after setPlainText, so the initial text does not trigger a fit; the first one
    // comes with the Polish event.
    connect(controller_->document(), &QTextDocument::contentsChanged, this, [this] { fitFieldHeight(); });
    column->addWidget(new TextEntryShortcutGuard(controller_, false, inner));
    error_ = new QLabel(inner);
    error_->setObjectName(u"note-editor-error"_s);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    // Without sharing, toggle_ stays null and no key is bound, so code that touches the toggle
    // must check it first.
    if (sharingAllowed_) {
      toggle_ = new FlatToggle(
          u"Private"_s, u"Band"_s, visibility_ == NoteVisibility::Band,
          [this](bool band) { setVisibility(band ? NoteVisibility::Band : NoteVisibility::Private); },
          u"Note visibility"_s, primaryCombo(u"E"_s), inner);
      toggle_->setObjectName(u"note-visibility-toggle"_s);
      column->addWidget(toggle_, 0, Qt::AlignLeft);
      ShortcutMap keys;
      keys.bind({.key = Qt::Key_E, .ctrl = true}, ToggleNoteVisibilityIntent);
      setBindings(std::move(keys));
      // The key and the toggle's own callback both end in setVisibility, which keeps the hint, the
      // toggle and the title in step whichever was used.
      ActionScope::on(this).setAction(ToggleNoteVisibilityIntent,
                                      std::make_shared<CallbackAction>([this] { toggleVisibility(); }));
    }
    setChild(inner);
    applyHint();
    setFocusProxy(controller_);
  }

  QPlainTextEdit* field() const { return controller_; }
  NoteVisibility visibility() const { return visibility_; }
  void toggleVisibility() {
    setVisibility(visibility_ == NoteVisibility::Band ? NoteVisibility::Private : NoteVisibility::Band);
  }
  // None clears and hides the label; a value shows it. The colour is applied again each time, from
  // the theme in force now.
  void setErrorText(const std::optional<QString>& text) {
    error_->setText(text.value_or(QString()));
    error_->setVisible(text.has_value());
    applyErrorLook();
  }

  // Runs when the visibility flips (the title follows it) and on Ctrl+Enter
  // from the field.
  std::function<void()> onVisibilityChanged;
  std::function<void()> onConfirmKey;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The field would take Ctrl+Enter as a line break; the frame's confirm
    // key wins.
    if (watched == controller_ && event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      // Without onConfirmKey the press is not consumed and goes on to the field like any other
      // key.
      if (enter && (key->modifiers() & Qt::ControlModifier) && onConfirmKey) {
        onConfirmKey();
        return true;
      }
    }
    return ShortcutLayer::eventFilter(watched, event);
  }
  bool event(QEvent* event) override {
    // Font and theme can differ from what the constructor saw, so the error colour and the height,
    // which depend on them, are worked out again here.
    if (event->type() == QEvent::Polish || event->type() == ScopeChangeEvent::type()) {
      applyErrorLook();
      fitFieldHeight();
    }
    return ShortcutLayer::event(event);
  }

 private:
  void setVisibility(NoteVisibility visibility) {
    // Also ends a nested call: visibility_ is assigned before the toggle is updated, so if
    // setValue reports back with the same value, that call returns here and onVisibilityChanged
    // runs once per flip.
    if (visibility == visibility_) return;
    visibility_ = visibility;
    if (toggle_) toggle_->setValue(visibility_ == NoteVisibility::Band);
    applyHint();
    if (onVisibilityChanged) onVisibilityChanged();
  }
  void applyHint() {
    controller_->setPlaceholderText(visibility_ == NoteVisibility::Band ? u"Whole band sees this"_s
                                                                        : u"Just for you"_s);
  }
  void applyErrorLook() {
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, themeForPainting(this).scheme.error);
    error_->setPalette(palette);
  }
  // Three lines tall, growing with the text to eight.
  void fitFieldHeight() {
    // Counts lines as wrapped on screen, not just paragraphs: one long paragraph broken over four
    // rows adds four. A block that has no layout yet, or an empty one, counts as one.
    const QFontMetricsF metrics(controller_->font());
    int lines = 0;
    for (QTextBlock block = controller_->document()->begin(); block.isValid(); block = block.next()) {
      lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // One line of text still gives three, and twelve give eight, beyond which the field scrolls.
    lines = std::clamp(lines, kNoteFieldMinLines, kNoteFieldMaxLines);
    // Frame and document margin occur at the top and at the bottom, hence twice. With a frame of
    // 1, a margin of 4 and a line spacing of 18.5, three lines need 55.5 + 10 = 65.5, rounded up
    // to 66 so that the last line is not cut.
    const qreal frame = 2 * (controller_->frameWidth() + controller_->document()->documentMargin());
    controller_->setFixedHeight(static_cast<int>(std::ceil(lines * metrics.lineSpacing() + frame)));
  }

  bool sharingAllowed_;
  NoteVisibility visibility_;
  QPlainTextEdit* controller_ = nullptr;
  QLabel* error_ = nullptr;
  FlatToggle* toggle_ = nullptr;
};

}  // namespace detail

QCoro::Task<std::optional<NoteEditorResult>> showNoteEditorDialog(QWidget* context, bool sharingAllowed, QString title,
                                                                  NoteEditorOptions options) {
  QCoro::Task<std::optional<NoteEditorResult>> shown = showDialogRoute<NoteEditorResult>(
      context, [sharingAllowed, title, options, context](DialogCloser<NoteEditorResult> closer) -> QWidget* {
        auto* state = new detail::NoteEditorDialogState(sharingAllowed, options);
        // Asked once for the first title and again after each flip. The band title needs both band
        // visibility and a given bandTitle; otherwise the plain title stands.
        auto titleNow = [state, title, band = options.bandTitle] {
          return state->visibility() == NoteVisibility::Band && band ? *band : title;
        };
        // Blank text counts as a cancel, so emptying an existing note and saving does not delete
        // it. The length is taken after trimming and in UTF-16 units, so an emoji outside the
        // basic plane counts as two.
        auto save = [closer, state] {
          const QString body = state->field()->toPlainText().trimmed();
          if (body.isEmpty()) {
            closer.dismiss();
            return;
          }
          if (body.size() > kNoteBodyLimit) {
            // Returns without closing, so the typed text stays in the field to be shortened.
            state->setErrorText(detail::kNoteTooLongMessage);
            return;
          }
          state->setErrorText(std::nullopt);
          closer.close({NoteEditorAction::save, body, state->visibility()});
        };
        // Unlike save, neither trims nor checks the length: the caller may receive blank or
        // overlong text here and must not treat it as ready to store.
        auto closeWith = [closer, state](NoteEditorAction action) {
          closer.close({action, state->field()->toPlainText(), state->visibility()});
        };
        const ColorScheme& scheme = themeForPainting(context).scheme;
        const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
        QvDialogSpec spec;
        spec.title = titleNow();
        spec.content = state;
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.onConfirm = save;
        spec.confirmLabel = u"Save"_s;
        spec.confirmKey = DialogConfirmKey::ctrlEnter;
        spec.width = QvDialogWidth::form;
        spec.titleSize = QvDialogTitleSize::standard;
        // Move stands before Delete: both sit in the footer's leading row.
        std::vector<QPushButton*> secondary;
        if (options.allowReanchor) {
          QPushButton* move =
              dialogSecondaryAction({.label = u"Move to line..."_s,
                                     .icon = viewIconOf(ViewIcon::swapVert, 18, scheme.onSurface, ratio),
                                     .onPressed = [closeWith] { closeWith(NoteEditorAction::reanchor); },
                                     .tooltip = u"Pick a different chart line for this note"_s},
                                    nullptr);
          move->setObjectName(u"note-editor-move"_s);
          secondary.push_back(move);
        }
        if (options.allowDelete) {
          QPushButton* remove =
              dialogSecondaryAction({.label = u"Delete"_s,
                                     .icon = viewIconOf(ViewIcon::deleteOutlined, 18, scheme.error, ratio),
                                     .onPressed = [closeWith] { closeWith(NoteEditorAction::remove); },
                                     .destructive = true},
                                    nullptr);
          remove->setObjectName(u"note-editor-delete"_s);
          secondary.push_back(remove);
        }
        if (!secondary.empty()) {
          auto* row = new QWidget();
          row->setObjectName(u"note-editor-secondary"_s);
          auto* layout = new QHBoxLayout(row);
          layout->setContentsMargins(0, 0, 0, 0);
          layout->setSpacing(4);
          // The buttons were made without a parent; adding them to the layout makes row their
          // parent, and row then owns them.
          for (QPushButton* button : secondary) layout->addWidget(button);
          // Takes up the spare width, so the buttons keep their size at the leading edge.
          layout->addStretch(1);
          spec.footerLeading = row;
        }
        // The frame focuses what its content focused before it was built.
        state->field()->setFocus();
        auto* dialog = new QvDialog(spec);
        // The same lambda as spec.onConfirm, so Ctrl+Enter in the field passes the same blank and
        // length checks as the Save button.
        state->onConfirmKey = save;
        // The dialog is held weakly because the content may still report a flip while the dialog
        // is going away.
        state->onVisibilityChanged = [dialog = QPointer<QvDialog>(dialog), titleNow] {
          if (!dialog) return;
          QvDialogSpec next = dialog->spec();
          // The copied spec still points at the editor widget; clearing it makes this an update of
          // the title that does not hand the content over a second time.
          next.content = nullptr;
          next.title = titleNow();
          dialog->setSpec(std::move(next));
        };
        return dialog;
      });
  std::optional<NoteEditorResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace qv
