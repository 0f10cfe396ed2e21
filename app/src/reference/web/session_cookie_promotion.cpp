/*
 * Picks the named session cookies out of a JSON cookie list and writes them again with an expiry,
 * as the parameters of a call that sets cookies. Unusable input as a whole gives nullopt, while an
 * unusable entry is only skipped. The names returned match the cookies written one for one, so a
 * name found on two domains appears twice.
 */
#include "reference/web/session_cookie_promotion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

std::optional<SessionCookiePromotion> buildSessionCookiePromotion(const QByteArray& cookiesJson,
                                                                  const QSet<QString>& names, qint64 expiresSeconds) {
  if (cookiesJson.isEmpty()) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(cookiesJson, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue list = document.object().value(u"cookies");
  if (!list.isArray()) return std::nullopt;

  // Built by hand: QJsonObject sorts its keys, the order here is fixed.
  QByteArray built;
  QStringList taken;
  for (const QJsonValue& element : list.toArray()) {
    if (!element.isObject()) continue;
    const QJsonObject cookie = element.toObject();
    const QJsonValue name = cookie.value(u"name");
    if (!name.isString() || !names.contains(name.toString())) continue;
    // Only a literal true counts; a cookie that is already persistent keeps its own expiry.
    if (cookie.value(u"session") != QJsonValue(true)) continue;
    const QJsonValue value = cookie.value(u"value");
    const QJsonValue domain = cookie.value(u"domain");
    if (!value.isString() || !domain.isString()) continue;
    const QJsonValue path = cookie.value(u"path");
    const QJsonValue sameSite = cookie.value(u"sameSite");
    // Lets Qt do the quoting and escaping. A document cannot hold a bare string, so it is wrapped
    // in an array and the brackets are cut off: ["a"] becomes "a".
    const auto text = [](const QJsonValue& v) {
      return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    QByteArray item = "{\"name\":" + text(name) + ",\"value\":" + text(value) + ",\"domain\":" + text(domain) +
                      ",\"path\":" + text(path.isString() ? path : QJsonValue(QStringLiteral("/"))) +
                      ",\"secure\":" + (cookie.value(u"secure") == QJsonValue(true) ? "true" : "false") +
                      ",\"httpOnly\":" + (cookie.value(u"httpOnly") == QJsonValue(true) ? "true" : "false");
    // Left out when the source has none, rather than filled with a made-up value; a missing path,
    // by contrast, becomes "/".
    if (sameSite.isString()) item += ",\"sameSite\":" + text(sameSite);
    item += ",\"expires\":" + QByteArray::number(expiresSeconds) + '}';
    if (!built.isEmpty()) built += ',';
    built += item;
    taken << name.toString();
  }
  // With nothing to promote the caller gets nullopt, not an empty cookie list.
  if (taken.isEmpty()) return std::nullopt;
  return SessionCookiePromotion{.parameters = "{\"cookies\":[" + built + "]}", .names = taken};
}

}  // namespace qv
