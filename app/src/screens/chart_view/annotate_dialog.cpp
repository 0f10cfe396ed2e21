/*
 * Shows a dialog that edits either a comment or a section and returns what to save or delete.
 * `showAnnotateDialog` builds the content widget, hands it to the dialog frame and waits; Save,
 * Delete and Remove section each ask the content for a result and close with it. Whether section
 * options are given settles the mode at construction, and just that mode's fields are built. In
 * section mode, a new line count rebuilds the stepper and the preview and reports the extent to
 * the caller.
 */
#include "screens/chart_view/annotate_dialog.h"

#include "ui/dialog_route.h"
#include "ui/form_controls.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/qv_dialog.h"
#include "ui/stepper_control.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/view_assets.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv {

// Makes the text one line: a run of carriage returns and line feeds becomes one blank, so
// "a\r\n\nb" gives "a b". Blanks already beside a break are kept. The ends are trimmed, so text
// made of blanks and breaks alone comes out empty, which `save` takes as nothing entered.
QString sanitizeAnnotationText(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool inBreak = false;
  for (const QChar c : text) {
    if (c == u'\r' || c == u'\n') {
      if (!inBreak) out += u' ';
      inBreak = true;
      continue;
    }
    inBreak = false;
    out += c;
  }
  return out.trimmed();
}

QString customSectionPillLabel(const QString& customName) {
  QString label = customSectionHeading(customName);
  // An empty heading has no first character to raise and is returned as it is.
  if (!label.isEmpty()) label[0] = label[0].toUpper();
  return label;
}

namespace detail {
namespace {

constexpr int kAnnotatePillGap = 8;

// Choice pills left to right, wrapping onto further rows.
class AnnotatePillRow final : public QWidget {
 public:
  explicit AnnotatePillRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Takes over the pill, which `annotatePill` makes without a parent. This only asks for a new
  // layout; the pill gets its place in the next `resizeEvent`.
  void add(ChoicePill* pill) {
    pill->setParent(this);
    pills_.push_back(pill);
    updateGeometry();
  }
  const std::vector<ChoicePill*>& pills() const { return pills_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  // The width of a single row, with a gap counted after the last pill too: pills of 90, 80 and 60
  // ask for 98 + 88 + 68 = 254.
  QSize sizeHint() const override {
    int width = 0;
    for (ChoicePill* pill : pills_) width += pill->sizeHint().width() + kAnnotatePillGap;
    return {width, heightForWidth(std::max(width, 1))};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place(width(), true);
  }

 private:
  // Measures and places with the same walk, so the height told to the layout matches the rows
  // made. Take pills of 90, 80 and 60, each 30 high, in a width of 200: the second spans 98 to
  // 178, the third would span 186 to 246 and wraps to y = 38, and the height is 68.
  int place(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (ChoicePill* pill : pills_) {
      const QSize size = pill->sizeHint();
      // A pill wider than the whole row stays at the row's start; without `x > 0` it would wrap
      // there as well and leave a gap above it.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += rowHeight + kAnnotatePillGap;
        rowHeight = 0;
      }
      if (apply) pill->setGeometry(x, y, size.width(), size.height());
      x += size.width() + kAnnotatePillGap;
      rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
  }
  std::vector<ChoicePill*> pills_;
};

// A single-line field that drops every line feed typed or pasted into it;
// carriage returns stay, for the save to turn into one blank.
QLineEdit* annotateLineField(const QString& text, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setText(text);
  QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& now) {
    // The `setText` below emits `textChanged` again; that second pass finds no line feed and
    // returns here, which ends the recursion.
    if (!now.contains(u'\n')) return;
    const int cursor = field->cursorPosition();
    // `setText` moves the cursor to the end, so it is put back, less the line feeds that stood
    // before it: in "ab\ncd" a cursor at 3 returns to 2.
    const int before = static_cast<int>(now.left(cursor).count(u'\n'));
    QString kept = now;
    kept.remove(u'\n');
    field->setText(kept);
    field->setCursorPosition(cursor - before);
  });
  return field;
}

QLabel* annotateCaption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* caption = new QLabel(text, parent);
  caption->setBuddy(buddy);
  return caption;
}

ChoicePill* annotatePill(const QString& label, bool selected, std::function<void()> onTap) {
  ChoicePillOptions options;
  options.label = label;
  options.selected = selected;
  options.onTap = std::move(onTap);
  return new ChoicePill(std::move(options));
}

struct AnnotateStyleName {
  CommentStyle style;
  QString label;
};

// The order here is the order of the pills. The lower-cased labels also form object names such as
// `annotate-style-plain`, so a changed label changes the name.
const std::vector<AnnotateStyleName>& annotateStyles() {
  static const std::vector<AnnotateStyleName> styles{
      {CommentStyle::plain, u"Plain"_s}, {CommentStyle::italic, u"Italic"_s}, {CommentStyle::box, u"Box"_s}};
  return styles;
}

struct AnnotateKindName {
  SectionKind kind;
  QString label;
};

// `custom` is not listed: `buildSectionFields` adds its pill only for a section that is custom
// when opened.
const std::vector<AnnotateKindName>& annotateKinds() {
  static const std::vector<AnnotateKindName> kinds{{SectionKind::verse, u"Verse"_s},
                                                   {SectionKind::chorus, u"Chorus"_s},
                                                   {SectionKind::bridge, u"Bridge"_s},
                                                   {SectionKind::tab, u"Tab"_s},
                                                   {SectionKind::grid, u"Grid"_s}};
  return kinds;
}

}  // namespace

// The dialog's content and state: the comment fields or the section
// fields.
class AnnotateDialogState final : public QWidget {
 public:
  // The line count is taken as given, without clamping it to the section's limits. The field
  // pointers of the mode not built stay null, so code that uses them must look at `mode_` first.
  AnnotateDialogState(const QString& initialText, const AnnotateOptions& options)
      : options_(options),
        style_(options.initialCommentStyle),
        mode_(options.section ? AnnotateMode::section : AnnotateMode::comment),
        kind_(options.section ? options.section->kind : SectionKind::verse),
        lineCount_(options.section ? options.section->lineCount : 1) {
    setObjectName(u"annotate-dialog"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    if (mode_ == AnnotateMode::comment) {
      buildCommentFields(initialText);
    } else {
      buildSectionFields();
    }
  }

  AnnotateMode mode() const { return mode_; }
  QLineEdit* textField() const { return textController_; }
  QLineEdit* labelField() const { return labelController_; }
  StepperControl* stepper() const { return stepper_; }
  int lineCount() const { return lineCount_; }
  QWidget* focusTarget() const { return mode_ == AnnotateMode::comment ? textController_ : labelController_; }

  // Tells the caller the extent now.
  void notifyExtentPreview() const {
    if (!options_.onSectionExtentPreview) return;
    options_.onSectionExtentPreview(mode_ == AnnotateMode::section ? std::optional<int>(lineCount_) : std::nullopt);
  }

  // The result of Save, or none while there is nothing to save.
  std::optional<AnnotateResult> save() const {
    AnnotateResult result;
    result.mode = mode_;
    if (mode_ == AnnotateMode::comment) {
      const QString text = sanitizeAnnotationText(textController_->text());
      if (text.isEmpty()) return std::nullopt;
      result.commentStyle = style_;
      result.commentText = text;
      return result;
    }
    // A label is optional: when empty, `sectionLabel` stays unset and the section is still saved.
    // An empty comment above gives no result, and the dialog then stays open.
    const QString label = sanitizeAnnotationText(labelController_->text());
    result.sectionKind = kind_;
    if (!label.isEmpty()) result.sectionLabel = label;
    result.sectionLineCount = lineCount_;
    return result;
  }
  // Returns the field's text as it stands, edits included and not sanitized; unlike `save`, it
  // gives a result for an empty field too.
  AnnotateResult deleteComment() const {
    AnnotateResult result;
    result.isDelete = true;
    result.commentText = textController_->text();
    result.commentStyle = style_;
    return result;
  }
  AnnotateResult removeSection() const {
    AnnotateResult result;
    result.isDelete = true;
    result.mode = AnnotateMode::section;
    result.sectionKind = kind_;
    result.sectionLineCount = lineCount_;
    return result;
  }

  std::function<void()> onSave;

 protected:
  // A focused pill takes Enter as a tap; Ctrl+Enter still saves.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is installed on the pills. Returning true for Ctrl+Enter keeps the key from the
    // pill, which would otherwise take it as a tap on top of the save.
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (enter && (key->modifiers() & Qt::ControlModifier)) {
        if (onSave) onSave();
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  void buildCommentFields(const QString& text) {
    textController_ = annotateLineField(text, this);
    textController_->setObjectName(u"annotate-comment-field"_s);
    column_->addWidget(annotateCaption(u"Comment"_s, textController_, this));
    column_->addWidget(textController_);
    connect(textController_, &QLineEdit::returnPressed, this, [this] {
      if (onSave) onSave();
    });
    auto* row = new AnnotatePillRow(this);
    row->setObjectName(u"annotate-style-pills"_s);
    for (const AnnotateStyleName& style : annotateStyles()) {
      auto* pill = annotatePill(style.label, style_ == style.style, [this, chosen = style.style] { setStyle(chosen); });
      pill->setObjectName(u"annotate-style-"_s + style.label.toLower());
      row->add(pill);
      pill->installEventFilter(this);
      stylePills_.emplace_back(style.style, pill);
    }
    column_->addWidget(row);
  }

  void buildSectionFields() {
    const SectionEditorConfig& config = *options_.section;
    auto* row = new AnnotatePillRow(this);
    row->setObjectName(u"annotate-kind-pills"_s);
    // Tests the kind the section was opened with, not `kind_`, so the custom pill is there for the
    // dialog's whole life and can be chosen again after another kind.
    if (config.kind == SectionKind::custom) {
      auto* pill = annotatePill(customSectionPillLabel(config.customName.value_or(QString())),
                                kind_ == SectionKind::custom, [this] { setKind(SectionKind::custom); });
      pill->setObjectName(u"annotate-kind-custom"_s);
      row->add(pill);
      pill->installEventFilter(this);
      kindPills_.emplace_back(SectionKind::custom, pill);
    }
    for (const AnnotateKindName& kind : annotateKinds()) {
      auto* pill = annotatePill(kind.label, kind_ == kind.kind, [this, chosen = kind.kind] { setKind(chosen); });
      pill->setObjectName(u"annotate-kind-"_s + kind.label.toLower());
      row->add(pill);
      pill->installEventFilter(this);
      kindPills_.emplace_back(kind.kind, pill);
    }
    column_->addWidget(row);
    labelController_ = annotateLineField(config.label.value_or(QString()), this);
    labelController_->setObjectName(u"annotate-label-field"_s);
    labelController_->setPlaceholderText(u"e.g. Verse 2"_s);
    column_->addWidget(annotateCaption(u"Label (optional)"_s, labelController_, this));
    column_->addWidget(labelController_);
    connect(labelController_, &QLineEdit::returnPressed, this, [this] {
      if (onSave) onSave();
    });
    // The stepper is replaced at each change of the count; a host of its own keeps the new one in
    // the same place, between the label field and the preview.
    stepperHost_ = new QWidget(this);
    auto* stepperLayout = new QVBoxLayout(stepperHost_);
    stepperLayout->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(stepperHost_);
    preview_ = new QWidget(this);
    preview_->setObjectName(u"annotate-preview"_s);
    auto* previewLayout = new QVBoxLayout(preview_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(2);
    column_->addWidget(preview_);
    rebuildStepper();
    rebuildPreview();
  }

  void setStyle(CommentStyle style) {
    style_ = style;
    // The pills are not linked to one another: setting each by comparison is what clears the
    // earlier choice.
    for (const auto& [value, pill] : stylePills_) pill->setSelected(value == style_);
  }
  void setKind(SectionKind kind) {
    kind_ = kind;
    for (const auto& [value, pill] : kindPills_) pill->setSelected(value == kind_);
  }
  // Takes the count unchecked; the range is kept by the stepper, whose callbacks call this only
  // while there is room. Its text and callbacks are fixed when it is made, hence a new one for
  // each count.
  void setLineCount(int count) {
    lineCount_ = count;
    rebuildStepper();
    rebuildPreview();
    notifyExtentPreview();
  }

  void rebuildStepper() {
    const SectionEditorConfig& config = *options_.section;
    if (stepper_) {
      // The old one may be running its click: it goes on a later turn.
      stepper_->setObjectName(u"annotate-covers-gone"_s);
      // A hidden widget takes no room in a layout, so the old control does not push the new one
      // aside while it waits for deletion. Its changed name leaves `annotate-covers` to the new
      // one.
      stepper_->hide();
      stepper_->deleteLater();
    }
    StepperControlOptions options;
    options.label = u"Covers"_s;
    options.valueText = QString::number(lineCount_) + (lineCount_ == 1 ? u" line"_s : u" lines"_s);
    options.widthSamples = QStringList{u"88 lines"_s};
    // At a limit the callback is left empty: with limits 1 and 8, a count of 1 can only go up and
    // 8 only down. A starting count of 12 could only go down, one line at a time.
    if (config.minLineCount < lineCount_) options.onDecrement = [this] { setLineCount(lineCount_ - 1); };
    if (lineCount_ < config.maxLineCount) options.onIncrement = [this] { setLineCount(lineCount_ + 1); };
    stepper_ = new StepperControl(std::move(options), stepperHost_);
    stepper_->setObjectName(u"annotate-covers"_s);
    stepperHost_->layout()->addWidget(stepper_);
  }

  void rebuildPreview() {
    const SectionEditorConfig& config = *options_.section;
    QLayout* layout = preview_->layout();
    // Deleting a layout item does not delete its widget, so both are deleted. These labels are not
    // what was clicked, so unlike the stepper they can go at once.
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // Splitting an empty text still gives one empty string, so without a preview text one blank
    // line is shown.
    const QString text = config.previewText ? config.previewText(lineCount_) : QString();
    for (const QString& line : text.split(u'\n')) {
      auto* label = new AnnotatePreviewLine(line, preview_);
      layout->addWidget(label);
    }
  }

  // One preview line in small muted text, cut with an ellipsis.
  class AnnotatePreviewLine final : public QLabel {
   public:
    AnnotatePreviewLine(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
      setObjectName(u"annotate-preview-line"_s);
      // Plain text, so that markup characters in a chart line are shown as written and not read as
      // rich text.
      setTextFormat(Qt::PlainText);
      QFont small = font();
      // `QFontInfo` gives a size in points even for a font set in pixels, where the font's own
      // point size is -1.
      small.setPointSizeF(QFontInfo(small).pointSizeF() * 0.85);
      setFont(small);
      setMinimumWidth(0);
      // With its width hint ignored, a long line does not widen the dialog; it takes the width it
      // is given and is cut to that.
      setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      setText(full_);
    }
    const QString& fullText() const { return full_; }

   protected:
    bool event(QEvent* event) override {
      // Muted in the theme it stands in, once it stands anywhere.
      if (event->type() == QEvent::Polish || event->type() == ScopeChangeEvent::type()) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, themeForPainting(this).scheme.onSurfaceVariant);
        setPalette(palette);
      }
      return QLabel::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
      QLabel::resizeEvent(event);
      // Cut from `full_` each time and not from the text shown, so a wider line gets its lost
      // characters back.
      setText(QFontMetrics(font()).elidedText(full_, Qt::ElideRight, width()));
    }

   private:
    QString full_;
  };

  AnnotateOptions options_;
  QVBoxLayout* column_;
  QLineEdit* textController_ = nullptr;
  QLineEdit* labelController_ = nullptr;
  CommentStyle style_;
  AnnotateMode mode_;
  SectionKind kind_;
  int lineCount_;
  std::vector<std::pair<CommentStyle, ChoicePill*>> stylePills_;
  std::vector<std::pair<SectionKind, ChoicePill*>> kindPills_;
  QWidget* stepperHost_ = nullptr;
  QPointer<StepperControl> stepper_;
  QWidget* preview_ = nullptr;
};

}  // namespace detail

// The parameters are taken by value because a coroutine keeps its own copies across the wait,
// where references could dangle. The result is empty when the dialog closes without one, so a
// caller must test it before use.
QCoro::Task<std::optional<AnnotateResult>> showAnnotateDialog(QWidget* context, QString initialCommentText,
                                                              AnnotateOptions options) {
  QCoro::Task<std::optional<AnnotateResult>> shown = showDialogRoute<AnnotateResult>(
      context, [initialCommentText, options, context](DialogCloser<AnnotateResult> closer) -> QWidget* {
        auto* state = new detail::AnnotateDialogState(initialCommentText, options);
        auto save = [closer, state] {
          if (const std::optional<AnnotateResult> result = state->save()) closer.close(*result);
        };
        state->onSave = save;
        const bool section = state->mode() == AnnotateMode::section;
        const ColorScheme& scheme = themeForPainting(context).scheme;
        const qreal ratio = context ? context->devicePixelRatioF() : 1.0;
        QvDialogSpec spec;
        // The flag that picks "Edit" over "Add" is also the one that adds the delete action
        // further down, so the title and the button agree.
        if (section) {
          spec.title = options.section->removable ? u"Edit section"_s : u"Add section"_s;
        } else {
          spec.title = options.allowDeleteComment ? u"Edit comment"_s : u"Add comment"_s;
        }
        spec.content = state;
        spec.onCancel = [closer] { closer.dismiss(); };
        spec.onConfirm = save;
        spec.confirmLabel = u"Save"_s;
        spec.confirmKey = DialogConfirmKey::ctrlEnter;
        spec.width = QvDialogWidth::form;
        spec.titleSize = QvDialogTitleSize::standard;
        const QIcon deleteIcon = viewIconOf(ViewIcon::deleteOutlined, 18, scheme.error, ratio);
        if (!section && options.allowDeleteComment) {
          spec.secondaryAction =
              DialogSecondaryAction{.label = u"Delete"_s,
                                    .icon = deleteIcon,
                                    .onPressed = [closer, state] { closer.close(state->deleteComment()); },
                                    .destructive = true};
        } else if (section && options.section->removable) {
          spec.secondaryAction =
              DialogSecondaryAction{.label = u"Remove section"_s,
                                    .icon = deleteIcon,
                                    .onPressed = [closer, state] { closer.close(state->removeSection()); },
                                    .destructive = true};
        }
        // The frame focuses what its content focused before it was built.
        state->focusTarget()->setFocus();
        auto* dialog = new QvDialog(spec);
        // Gives the caller the starting extent, which otherwise would be reported only at the
        // first change of the count. The content is held weakly, as the dialog may be gone before
        // the first frame.
        afterFirstFrame(state, [state = QPointer<detail::AnnotateDialogState>(state)] {
          if (state) state->notifyExtentPreview();
        });
        return dialog;
      });
  std::optional<AnnotateResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace qv
