/*
 * Turns icon names into drawings ready to paint. viewIconAsset() maps an icon to its SVG resource;
 * viewIconPixmap() renders that resource at the wanted pixel size, recolours it and keeps the
 * result in Qt's application-wide pixmap cache; viewIconOf() wraps the same pixmap for widgets
 * that take a QIcon. allViewAssets() walks the icons through the same mapping to list their paths.
 * As QPixmap and its cache belong to the GUI thread, the drawing functions do too.
 */
#include "ui/widgets/view_assets.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace qv {

// Maps each icon to a path in the Qt resource system, which the leading ":/" marks. The switch has
// no default label, so a compiler that warns about unhandled enumerators can name an icon added
// without a case. A new icon needs its enumerator, a case here and an entry in allViewAssets().
QString viewIconAsset(ViewIcon icon) {
  switch (icon) {
    case ViewIcon::errorOutline: return QStringLiteral(":/assets/icons/error_outline.svg");
    case ViewIcon::lockOutline: return QStringLiteral(":/assets/icons/lock_outline.svg");
    case ViewIcon::contentCopy: return QStringLiteral(":/assets/icons/content_copy.svg");
    case ViewIcon::expandMore: return QStringLiteral(":/assets/icons/expand_more.svg");
    case ViewIcon::expandLess: return QStringLiteral(":/assets/icons/expand_less.svg");
    case ViewIcon::helpOutline: return QStringLiteral(":/assets/icons/help_outline.svg");
    case ViewIcon::unfoldMore: return QStringLiteral(":/assets/icons/unfold_more.svg");
    case ViewIcon::editOutlined: return QStringLiteral(":/assets/icons/edit_outlined.svg");
    case ViewIcon::cancel: return QStringLiteral(":/assets/icons/cancel.svg");
    case ViewIcon::close: return QStringLiteral(":/assets/icons/close.svg");
    case ViewIcon::swapHoriz: return QStringLiteral(":/assets/icons/swap_horiz.svg");
    case ViewIcon::removeCircleOutline: return QStringLiteral(":/assets/icons/remove_circle_outline.svg");
    case ViewIcon::addCircleOutline: return QStringLiteral(":/assets/icons/add_circle_outline.svg");
    case ViewIcon::add: return QStringLiteral(":/assets/icons/add.svg");
    case ViewIcon::block: return QStringLiteral(":/assets/icons/block.svg");
    case ViewIcon::libraryMusicOutlined: return QStringLiteral(":/assets/icons/library_music_outlined.svg");
    case ViewIcon::queueMusicOutlined: return QStringLiteral(":/assets/icons/queue_music_outlined.svg");
    case ViewIcon::keyboard: return QStringLiteral(":/assets/icons/keyboard.svg");
    case ViewIcon::touchApp: return QStringLiteral(":/assets/icons/touch_app.svg");
    case ViewIcon::dragIndicator: return QStringLiteral(":/assets/icons/drag_indicator.svg");
    case ViewIcon::search: return QStringLiteral(":/assets/icons/search.svg");
    case ViewIcon::clear: return QStringLiteral(":/assets/icons/clear.svg");
    case ViewIcon::pushPin: return QStringLiteral(":/assets/icons/push_pin.svg");
    case ViewIcon::groups: return QStringLiteral(":/assets/icons/groups.svg");
    case ViewIcon::libraryAddOutlined: return QStringLiteral(":/assets/icons/library_add_outlined.svg");
    case ViewIcon::autoAwesome: return QStringLiteral(":/assets/icons/auto_awesome.svg");
    case ViewIcon::autoAwesomeOutlined: return QStringLiteral(":/assets/icons/auto_awesome_outlined.svg");
    case ViewIcon::groupsOutlined: return QStringLiteral(":/assets/icons/groups_outlined.svg");
    case ViewIcon::settingsOutlined: return QStringLiteral(":/assets/icons/settings_outlined.svg");
    case ViewIcon::deleteOutlined: return QStringLiteral(":/assets/icons/delete_outlined.svg");
    case ViewIcon::restartAlt: return QStringLiteral(":/assets/icons/restart_alt.svg");
    case ViewIcon::checkCircle: return QStringLiteral(":/assets/icons/check_circle.svg");
    case ViewIcon::hourglassEmpty: return QStringLiteral(":/assets/icons/hourglass_empty.svg");
    case ViewIcon::refresh: return QStringLiteral(":/assets/icons/refresh.svg");
    case ViewIcon::radioButtonUnchecked: return QStringLiteral(":/assets/icons/radio_button_unchecked.svg");
    case ViewIcon::moreVert: return QStringLiteral(":/assets/icons/more_vert.svg");
    case ViewIcon::sellOutlined: return QStringLiteral(":/assets/icons/sell_outlined.svg");
    case ViewIcon::selectAll: return QStringLiteral(":/assets/icons/select_all.svg");
    case ViewIcon::deselect: return QStringLiteral(":/assets/icons/deselect.svg");
    case ViewIcon::swapVert: return QStringLiteral(":/assets/icons/swap_vert.svg");
    case ViewIcon::zoomIn: return QStringLiteral(":/assets/icons/zoom_in.svg");
    case ViewIcon::arrowBack: return QStringLiteral(":/assets/icons/arrow_back.svg");
    case ViewIcon::manageSearch: return QStringLiteral(":/assets/icons/manage_search.svg");
    case ViewIcon::searchOff: return QStringLiteral(":/assets/icons/search_off.svg");
    case ViewIcon::check: return QStringLiteral(":/assets/icons/check.svg");
    case ViewIcon::visibility: return QStringLiteral(":/assets/icons/visibility.svg");
    case ViewIcon::travelExplore: return QStringLiteral(":/assets/icons/travel_explore.svg");
    case ViewIcon::smartDisplay: return QStringLiteral(":/assets/icons/smart_display.svg");
    case ViewIcon::album: return QStringLiteral(":/assets/icons/album.svg");
    case ViewIcon::audiotrack: return QStringLiteral(":/assets/icons/audiotrack.svg");
    case ViewIcon::audiotrackOutlined: return QStringLiteral(":/assets/icons/audiotrack_outlined.svg");
    case ViewIcon::pictureAsPdf: return QStringLiteral(":/assets/icons/picture_as_pdf.svg");
    case ViewIcon::fileOpen: return QStringLiteral(":/assets/icons/file_open.svg");
    case ViewIcon::cloudSync: return QStringLiteral(":/assets/icons/cloud_sync.svg");
    case ViewIcon::keyboardHide: return QStringLiteral(":/assets/icons/keyboard_hide.svg");
    case ViewIcon::markEmailRead: return QStringLiteral(":/assets/icons/mark_email_read.svg");
    case ViewIcon::share: return QStringLiteral(":/assets/icons/share.svg");
    case ViewIcon::autorenew: return QStringLiteral(":/assets/icons/autorenew.svg");
    case ViewIcon::personAdd: return QStringLiteral(":/assets/icons/person_add.svg");
    case ViewIcon::merge: return QStringLiteral(":/assets/icons/merge.svg");
    case ViewIcon::smartphone: return QStringLiteral(":/assets/icons/smartphone.svg");
    case ViewIcon::devices: return QStringLiteral(":/assets/icons/devices.svg");
    case ViewIcon::login: return QStringLiteral(":/assets/icons/login.svg");
    case ViewIcon::logout: return QStringLiteral(":/assets/icons/logout.svg");
    case ViewIcon::deleteForever: return QStringLiteral(":/assets/icons/delete_forever.svg");
    case ViewIcon::personOff: return QStringLiteral(":/assets/icons/person_off.svg");
    case ViewIcon::cloudOff: return QStringLiteral(":/assets/icons/cloud_off.svg");
    case ViewIcon::cloudOffOutlined: return QStringLiteral(":/assets/icons/cloud_off_outlined.svg");
    case ViewIcon::chevronRight: return QStringLiteral(":/assets/icons/chevron_right.svg");
    case ViewIcon::infoOutline: return QStringLiteral(":/assets/icons/info_outline.svg");
    case ViewIcon::mailOutline: return QStringLiteral(":/assets/icons/mail_outline.svg");
    case ViewIcon::cloudUpload: return QStringLiteral(":/assets/icons/cloud_upload.svg");
  }
  // Reached only by a value that has no case above.
  return {};
}

// Looks the finished pixmap up first and renders only on a miss. `size` is in logical units and
// the bitmap is made in device pixels, so the icon stays sharp on scaled screens. A returned
// pixmap shares its data with the cached one, and Qt copies it only when one of them is changed,
// so callers may paint on theirs without harming the cache.
QPixmap viewIconPixmap(ViewIcon icon, qreal size, const QColor& color, qreal devicePixelRatio) {
  // Device pixels of one side: 24 at a ratio of 2 gives 48, and 18 at 1.25 gives 22.5, which
  // rounds to 23. The lower bound of 1 keeps a tiny or zero size from making a null image, on
  // which no painter can work.
  const int side = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
  // Every row paints its icons on each frame: the drawing is rendered once
  // per icon, size, colour and ratio.
  const QString key = QStringLiteral("qv-icon:%1:%2:%3:%4")
                          .arg(static_cast<int>(icon))
                          .arg(side)
                          .arg(color.rgba64().toArgb32(), 0, 16)
                          .arg(devicePixelRatio);
  QPixmap cached;
  // The cache has a size limit and drops entries when it is full, so a miss can also mean an icon
  // that was rendered before; it is simply drawn again.
  if (QPixmapCache::find(key, &cached)) return cached;
  // The format needs an alpha channel, because the recolouring below works on the coverage stored
  // there.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. Without this fill they would show around the drawing and
  // count as coverage.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The SVG is read and parsed here on each miss, the costly step that the cache saves. The target
  // rectangle is the whole square in device pixels; the image still has ratio 1 at this point, so
  // nothing is scaled twice.
  QSvgRenderer(viewIconAsset(icon)).render(&painter, QRectF(0, 0, side, side));
  // The drawing is black: keep its coverage, take the colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // SourceIn multiplies the new colour by the alpha already in the image. A fully covered pixel
  // takes the colour as it is, an edge pixel at alpha 0.5 takes it at half strength, and an empty
  // pixel stays empty. The alpha of `color` counts as well: 0.5 on that edge pixel leaves 0.25.
  painter.fillRect(image.rect(), color);
  // Painting has to be finished before the image is converted.
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  // Makes 48 pixels at ratio 2 paint as 24 logical units. It is set before the insert, so that a
  // pixmap found later carries the ratio too.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // The result does not depend on the insert: if the cache refuses the pixmap, the caller still
  // gets it and the next call renders anew.
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

// The icon holds this single pixmap, so its colour and ratio are fixed. A caller has to build a
// new one when the theme colour or the screen's ratio changes.
QIcon viewIconOf(ViewIcon icon, qreal size, const QColor& color, qreal devicePixelRatio) {
  return QIcon(viewIconPixmap(icon, size, color, devicePixelRatio));
}

// Lists the resource paths of the three brand drawings, then those of the icons in the order of
// the switch above. C++ cannot walk an enum, so the icons are named by hand. An icon left out here
// would still paint, but its path would be absent from the list.
QStringList allViewAssets() {
  QStringList all{kWordmarkDarkAsset, kWordmarkLightAsset, kBrandIconDarkAsset};
  for (ViewIcon icon : {ViewIcon::errorOutline,
                        ViewIcon::lockOutline,
                        ViewIcon::contentCopy,
                        ViewIcon::expandMore,
                        ViewIcon::expandLess,
                        ViewIcon::helpOutline,
                        ViewIcon::unfoldMore,
                        ViewIcon::editOutlined,
                        ViewIcon::cancel,
                        ViewIcon::close,
                        ViewIcon::swapHoriz,
                        ViewIcon::removeCircleOutline,
                        ViewIcon::addCircleOutline,
                        ViewIcon::add,
                        ViewIcon::block,
                        ViewIcon::libraryMusicOutlined,
                        ViewIcon::queueMusicOutlined,
                        ViewIcon::keyboard,
                        ViewIcon::touchApp,
                        ViewIcon::dragIndicator,
                        ViewIcon::search,
                        ViewIcon::clear,
                        ViewIcon::pushPin,
                        ViewIcon::groups,
                        ViewIcon::libraryAddOutlined,
                        ViewIcon::autoAwesome,
                        ViewIcon::autoAwesomeOutlined,
                        ViewIcon::groupsOutlined,
                        ViewIcon::settingsOutlined,
                        ViewIcon::deleteOutlined,
                        ViewIcon::restartAlt,
                        ViewIcon::checkCircle,
                        ViewIcon::hourglassEmpty,
                        ViewIcon::refresh,
                        ViewIcon::radioButtonUnchecked,
                        ViewIcon::moreVert,
                        ViewIcon::sellOutlined,
                        ViewIcon::selectAll,
                        ViewIcon::deselect,
                        ViewIcon::swapVert,
                        ViewIcon::zoomIn,
                        ViewIcon::arrowBack,
                        ViewIcon::manageSearch,
                        ViewIcon::searchOff,
                        ViewIcon::check,
                        ViewIcon::visibility,
                        ViewIcon::travelExplore,
                        ViewIcon::smartDisplay,
                        ViewIcon::album,
                        ViewIcon::audiotrack,
                        ViewIcon::audiotrackOutlined,
                        ViewIcon::pictureAsPdf,
                        ViewIcon::fileOpen,
                        ViewIcon::cloudSync,
                        ViewIcon::keyboardHide,
                        ViewIcon::markEmailRead,
                        ViewIcon::share,
                        ViewIcon::autorenew,
                        ViewIcon::personAdd,
                        ViewIcon::merge,
                        ViewIcon::smartphone,
                        ViewIcon::devices,
                        ViewIcon::login,
                        ViewIcon::logout,
                        ViewIcon::deleteForever,
                        ViewIcon::personOff,
                        ViewIcon::cloudOff,
                        ViewIcon::cloudOffOutlined,
                        ViewIcon::chevronRight,
                        ViewIcon::infoOutline,
                        ViewIcon::mailOutline,
                        ViewIcon::cloudUpload}) {
    // Going through viewIconAsset() keeps the paths in one place, so a renamed file is changed
    // only there.
    all << viewIconAsset(icon);
  }
  return all;
}

}  // namespace qv
