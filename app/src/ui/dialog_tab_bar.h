#pragma once

// The header and tab bar of dialogs with several sections (the settings
// dialog, the shortcut help): such a dialog hides the frame's title and
// draws DialogTabbedHeader above DialogTabBar.
//
// Thread: the UI thread.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace qv {

// One row: the icon (22, primary), the title (16, bold, cut with an
// ellipsis), the badge as a pill when given, the "Esc to close" hint while
// the window is at least 520 wide and key hints are on, and a close button
// ("Close", Esc) running `onClose`.
class DialogTabbedHeader : public QWidget {
  Q_OBJECT
 public:
  DialogTabbedHeader(QIcon icon, QString title, std::function<void()> onClose,
                     std::optional<QString> badge = std::nullopt, QWidget* parent = nullptr);

  // Whether the close hint shows now.
  bool showsKeyHint() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshHint();

  QWidget* hint_;
  QPointer<QWidget> watchedWindow_;
};

// A numbered tab: a rounded rectangle (8) filled with primary at 0.14 when
// selected, outlined in primary (1.2) when outlined; the label at 12, bold
// in the accent when selected, 500 in on-surface-variant otherwise. A tap
// anywhere runs `onTap`. Its tooltip is the label with the number as key.
// Object name "dialog-tab-" + label.
class DialogTabChip : public QWidget {
  Q_OBJECT
 public:
  DialogTabChip(QString label, std::optional<int> number, bool selected, bool outlined, std::function<void()> onTap,
                QWidget* parent = nullptr);

  QSize sizeHint() const override;
  bool isSelected() const { return selected_; }
  bool isOutlined() const { return outlined_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont labelFont() const;

  QString label_;
  bool selected_;
  bool outlined_;
  std::function<void()> onTap_;
};

// The chips of `labels` in a wrapping flow (6 apart), the first nine
// numbered 1 to 9, followed by a swap icon whose tooltip holds the bar's
// hint. A tap calls `onSelect` with the tab's index. The bar handles no
// keys: the dialog maps them.
class DialogTabBar : public QWidget {
  Q_OBJECT
 public:
  DialogTabBar(QStringList labels, int selectedIndex, std::function<void(int)> onSelect, QString tooltip,
               QString keyHint, bool focused, QWidget* parent = nullptr);

  const std::vector<DialogTabChip*>& chips() const { return chips_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the chips in `width`; returns the height used.
  int place(int width, bool apply) const;

  std::vector<DialogTabChip*> chips_;
  QWidget* swap_;
};

}  // namespace qv
