#include "screens/songs/library_loading_placeholder.h"

#include "ui/foundation/plain_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

LibraryLoadingPlaceholder::LibraryLoadingPlaceholder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("library-loading"));
  auto* column = new QVBoxLayout(this);
  auto* label = plainLabel(QStringLiteral("Loading..."), this);
  label->setAlignment(Qt::AlignCenter);
  label->setEnabled(false);
  column->addWidget(label, 1, Qt::AlignCenter);
}

}  // namespace qv
