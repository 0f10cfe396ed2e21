#pragma once

// The band's trash: its deleted songs and setlists in the library browser
// with how long ago each went and how long it stays, restored by a tap or
// Enter and deleted forever (after a confirmation, and in a cloud band only
// once the band's copy is erased) by Delete, a button or the tile menu.
//
// Thread: the UI thread; the repository calls and the erase are awaited
// and the screen checks that it is still there after each.

#include "chordpro/notation.h"
#include "repositories/trash/trashed_item.h"
#include "screens/browser/library_browser_scaffold.h"
#include "screens/trash/trash_list.h"
#include "ui/library_screens.h"

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <memory>
#include <vector>

namespace qv {

class SpotifyMetadataService;
struct TrashItemSubtitle;

// "Trash is empty" and the other texts of the screen, for its tests.
class TrashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TrashScreen(TrashScreenInputs inputs, QWidget* parent = nullptr);
  ~TrashScreen() override;

  LibraryBrowserScaffold* scaffold() const { return scaffold_; }
  const std::vector<TrashedItem>& visibleItems() const { return list_.visible(); }
  qint64 retentionDays() const { return retentionDays_; }
  bool keepsCloudTrash() const { return keepsCloudTrash_; }

  QCoro::Task<> restore(TrashedItem item);
  QCoro::Task<> confirmAndPurge(TrashedItem item);

 private:
  QWidget* buildBody(LibraryBrowser& browser, QWidget* existing);
  QWidget* itemWidget(QWidget* existing, int index, bool highlighted, std::optional<qreal> tileWidth, bool compact);
  QWidget* trashTile(const TrashedItem& item, const TrashItemSubtitle& subtitle, bool highlighted, qreal size,
                     bool restorable);
  QWidget* trashRow(const TrashedItem& item, const TrashItemSubtitle& subtitle, bool highlighted, bool compact,
                    bool restorable, ChordNotation notation);
  std::vector<GlobalMenuItem> menuItems();
  void registerShortcuts();
  void readPermissions();
  bool mayRestore(const TrashedItem& item) const;
  void showMessage(const QString& text);
  QCoro::Task<> loadBandRule();
  void itemsArrived(const QList<TrashedItem>& items);

  TrashScreenInputs inputs_;
  LibraryBrowserScaffold* scaffold_ = nullptr;
  LibraryBrowser* browser_ = nullptr;
  qint64 retentionDays_ = 90;
  bool keepsCloudTrash_ = false;
  bool canEdit_ = true;
  bool canEditSetlists_ = true;
  bool canDeleteForever_ = true;
  TrashList list_;
  std::shared_ptr<SpotifyMetadataService> metadata_;
};

}  // namespace qv
