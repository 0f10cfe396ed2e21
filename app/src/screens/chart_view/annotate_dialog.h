#pragma once

// The annotate dialog: edits one of the two annotations that are part of
// the chart text, a comment (one line in one of three styles) or a section
// (its kind, label and how many lines it covers). It writes nothing: it
// answers the choice for the caller to turn into an edit of the text, or
// none when cancelled. In section mode it tells the caller the extent being
// chosen, so that the chart can highlight those lines meanwhile.
//
// Thread: the UI thread.

#include "chordpro/chart_model.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

enum class AnnotateMode { comment, section };

// What the section editor starts from (section mode).
struct SectionEditorConfig {
  SectionKind kind = SectionKind::verse;
  std::optional<QString> label{};
  // For a custom kind: the name after "start_of_".
  std::optional<QString> customName{};
  int lineCount = 1;
  int minLineCount = 1;
  int maxLineCount = 1;
  // The section exists and may be removed.
  bool removable = false;
  // The covered lines for a count; may hold line breaks.
  std::function<QString(int lineCount)> previewText{};
};

struct AnnotateResult {
  CommentStyle commentStyle = CommentStyle::plain;
  QString commentText{};
  // Delete the comment or remove the section.
  bool isDelete = false;
  AnnotateMode mode = AnnotateMode::comment;
  SectionKind sectionKind = SectionKind::verse;
  std::optional<QString> sectionLabel{};
  int sectionLineCount = 0;
};

struct AnnotateOptions {
  bool allowDeleteComment = false;
  CommentStyle initialCommentStyle = CommentStyle::plain;
  // Section mode: told the count after the first frame and after every
  // step; comment mode: told none. Only while the dialog is open.
  std::function<void(std::optional<int> lineCount)> onSectionExtentPreview{};
  // Given: section mode.
  std::optional<SectionEditorConfig> section{};
};

// Every run of carriage returns and line feeds becomes one blank; trimmed.
QString sanitizeAnnotationText(const QString& text);
// The pill of a custom section: blanks for underscores, the first letter
// upper-cased ("pre_chorus" gives "Pre chorus").
QString customSectionPillLabel(const QString& customName);

// Opens the dialog over `context`'s navigator; completes with the choice,
// or none.
QCoro::Task<std::optional<AnnotateResult>> showAnnotateDialog(QWidget* context, QString initialCommentText,
                                                              AnnotateOptions options = {});

}  // namespace qv
