#pragma once

// The capo help: what saving here changes, what transpose and capo do, and
// a link into the user guide. Closed by its close action or Esc.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>

class QWidget;

namespace qv {

// The dialog's texts, in the order of its blocks.
struct ChartCapoHelpTexts {
  QString noteTitle;
  QString noteBody;
  QString transpose;
  QString capo;
  QString instruments;
};

inline const QString kChartCapoHelpGuidePath = QStringLiteral("/user-guide/keys-capos-and-chord-shapes/");

// Shows the dialog over `context`; `openDocs` opens the guide page (empty:
// openDocsLink). Completes when it closes.
QCoro::Task<> showChartCapoHelp(QWidget* context, ChartCapoHelpTexts texts,
                                std::function<void(QWidget* context, QString path)> openDocs);

}  // namespace qv
