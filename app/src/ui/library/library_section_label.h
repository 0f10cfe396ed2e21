#pragma once

// The caption of a label row between items (a setlist's break): the label
// in weight 600, then, as the width allows, the count and, only with the
// count, " · " and the duration, on one baseline.
//
// Thread: the UI thread.

#include "ui/library/row_details.h"
#include "ui/theme/text_styles.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace qv {

class LibrarySectionLabel : public QWidget {
  Q_OBJECT
 public:
  LibrarySectionLabel(QString label, QString count, std::optional<QString> duration, TextStyle style,
                      QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  const QString& count() const { return count_; }
  const std::optional<QString>& duration() const { return duration_; }
  // What shows at the current width.
  SectionLabelFit fit() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont labelFont() const;
  QFont metaFont() const;

  QString label_;
  QString count_;
  std::optional<QString> duration_;
  TextStyle style_;
};

}  // namespace qv
