#pragma once

#include <QStringView>

namespace qv {

// The web hosts that the import rules name. Tests build their inputs from
// these, so a host is spelt in this one place.
//
// The lyrics site whose annotation links ("[words](https://<host>/...)")
// copied pages carry; only links to exactly this host count.
inline constexpr QStringView kGeniusHost = u"genius.com";
// The chord-chart service's bare host, lower case: a copied page's footer
// shows it on a line of its own, which ends the chart.
inline constexpr QStringView kChartServiceHost = u"ultimate-guitar.com";
// The chart service's web host, within that domain, which serves its search
// page; the chart pages are on hosts of the domain.
inline constexpr QStringView kChartServiceWebHost = u"www.ultimate-guitar.com";

// The cloud drives whose share links are rewritten to direct downloads.
inline constexpr QStringView kDropboxWebHost = u"dropbox.com";
inline constexpr QStringView kDropboxWwwHost = u"www.dropbox.com";
// Where Dropbox serves raw file contents.
inline constexpr QStringView kDropboxContentHost = u"dl.dropboxusercontent.com";
inline constexpr QStringView kGoogleDriveHost = u"drive.google.com";
inline constexpr QStringView kOneDriveHost = u"onedrive.live.com";
inline constexpr QStringView kOneDriveShortLinkHost = u"1drv.ms";

}  // namespace qv
