#pragma once

// The chord help header's instrument switcher: the current instrument's
// label and, with more than one enabled instrument, a chevron, a border and
// a menu of the enabled instruments. The menu is an entry of the window's
// overlay layer owned by the switcher (so it reads the panel's theme and
// scopes), not a window of its own. Neither takes focus from a click; the
// open menu holds it only to hear Esc and gives it back when it closes.
//
// Thread: the UI thread.

#include "ui/chord_help/chord_diagram_instrument.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace qv {

using InstrumentPicked = std::function<void(ChordDiagramInstrument)>;

class InstrumentMenu;

class InstrumentSwitcher : public QWidget {
  Q_OBJECT
 public:
  InstrumentSwitcher(ChordDiagramInstrument instrument, ChordDiagramInstrumentSet enabled, InstrumentPicked onPicked,
                     QWidget* parent = nullptr);
  ~InstrumentSwitcher() override;

  bool isMulti() const { return enabled_.size() > 1; }
  bool isHovered() const { return hovered_; }
  void setShowTuning(bool show);
  bool showsTuning() const { return showTuning_; }
  // The width the content takes with the current tuning setting.
  qreal naturalWidth() const;
  // The open menu, or null.
  InstrumentMenu* menu() const { return menu_; }
  void openMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ChordDiagramInstrument instrument_;
  ChordDiagramInstrumentSet enabled_;
  InstrumentPicked onPicked_;
  bool showTuning_ = true;
  bool hovered_ = false;
  bool pressed_ = false;
  QPointer<InstrumentMenu> menu_;
};

// The open menu: a layer over the window that closes on a click outside
// its card or on Esc, and reports one pick.
class InstrumentMenu : public QWidget {
  Q_OBJECT
 public:
  InstrumentMenu(QWidget* window, const QRect& anchor, ChordDiagramInstrument current,
                 ChordDiagramInstrumentSet enabled, InstrumentPicked onPicked);

  static constexpr int kRowHeight = 48;
  // The rows in the fixed order.
  const std::vector<ChordDiagramInstrument>& rows() const { return rows_; }
  ChordDiagramInstrument current() const { return current_; }
  // The card's rectangle in the menu's coordinates, and of one row.
  QRect cardRect() const { return card_; }
  QRect rowRect(int index) const;
  // Closes the menu, gives the focus back and deletes it later.
  void close();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pick(int index);

  std::vector<ChordDiagramInstrument> rows_;
  ChordDiagramInstrument current_;
  InstrumentPicked onPicked_;
  QRect card_;
  int highlighted_ = -1;
  QPointer<QWidget> focusBefore_;
  bool closed_ = false;
};

}  // namespace qv
