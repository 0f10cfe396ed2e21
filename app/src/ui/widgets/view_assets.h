#pragma once

// The files the views load, compiled in as resources ("assets/..." below
// the resource root). Every one is listed in allViewAssets(), which a test
// checks, so a missing file fails the build's tests instead of showing
// nothing.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace qv {

inline const QString kWordmarkDarkAsset = QStringLiteral(":/assets/branding/wordmark-dark.png");
inline const QString kWordmarkLightAsset = QStringLiteral(":/assets/branding/wordmark-light.png");
// The brand icon for dark grounds (the welcome dialog's button).
inline const QString kBrandIconDarkAsset = QStringLiteral(":/assets/branding/icon-dark.png");

// The icons of the views, drawn in black on a 24 x 24 grid.
enum class ViewIcon {
  errorOutline,
  lockOutline,
  contentCopy,
  expandMore,
  expandLess,
  helpOutline,
  unfoldMore,
  editOutlined,
  cancel,
  close,
  swapHoriz,
  removeCircleOutline,
  addCircleOutline,
  add,
  block,
  libraryMusicOutlined,
  queueMusicOutlined,
  keyboard,
  touchApp,
  dragIndicator,
  search,
  clear,
  pushPin,
  groups,
  libraryAddOutlined,
  autoAwesome,
  autoAwesomeOutlined,
  groupsOutlined,
  settingsOutlined,
  deleteOutlined,
  restartAlt,
  checkCircle,
  hourglassEmpty,
  refresh,
  radioButtonUnchecked,
  moreVert,
  sellOutlined,
  selectAll,
  deselect,
  swapVert,
  zoomIn,
  arrowBack,
  manageSearch,
  searchOff,
  check,
  visibility,
  travelExplore,
  smartDisplay,
  album,
  audiotrack,
  audiotrackOutlined,
  pictureAsPdf,
  fileOpen,
  cloudSync,
  keyboardHide,
  markEmailRead,
  share,
  autorenew,
  personAdd,
  merge,
  smartphone,
  devices,
  login,
  logout,
  deleteForever,
  personOff,
  cloudOff,
  cloudOffOutlined,
  chevronRight,
  infoOutline,
  mailOutline,
  cloudUpload,
};

QString viewIconAsset(ViewIcon icon);

// `icon` at `size` logical pixels in `color`, for `devicePixelRatio`.
QPixmap viewIconPixmap(ViewIcon icon, qreal size, const QColor& color, qreal devicePixelRatio);
QIcon viewIconOf(ViewIcon icon, qreal size, const QColor& color, qreal devicePixelRatio);

QStringList allViewAssets();

}  // namespace qv
