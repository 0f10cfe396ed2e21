/*
 * Builds chart-service pages for tests from plain values. ugSearchStore and ugSheetStore nest
 * their data under "page" and "data"; ugPage then wraps such a store under "store", writes it as
 * JSON and escapes it into an attribute of a small HTML page.
 */
#include "import/ug_test_pages.h"

namespace qv::test {

QString htmlEscaped(const QString& text) {
  QString escaped = text;
  // The ampersand has to go first: replaced last, it would also hit the entities just written and
  // turn &lt; into &amp;lt;.
  escaped.replace(u'&', QStringLiteral("&amp;"));
  escaped.replace(u'"', QStringLiteral("&quot;"));
  escaped.replace(u'<', QStringLiteral("&lt;"));
  escaped.replace(u'>', QStringLiteral("&gt;"));
  return escaped;
}

// JSON is full of double quotes, and unescaped the first one would end the data-content attribute.
QString ugPage(const Value& store) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><title>Chords</title></head><body>"
             "<div class=\"js-page\"></div><div class=\"js-store\" data-content=\"") +
         htmlEscaped(writeJson(Value(ValueMap{{QStringLiteral("store"), store}}))) +
         QStringLiteral("\"></div></body></html>");
}

Value ugResultEntry(QStringView song, const QString& url, ValueMap changes, const QStringList& without) {
  ValueMap entry{{QStringLiteral("type"), u"Chords"},
                 {QStringLiteral("tab_access_type"), u"public"},
                 {QStringLiteral("song_name"), song.toString()},
                 {QStringLiteral("artist_name"), u"The Band"},
                 {QStringLiteral("tab_url"), url},
                 {QStringLiteral("rating"), 4.5},
                 {QStringLiteral("votes"), 10},
                 {QStringLiteral("version"), 2}};
  for (const auto& [key, value] : changes) entry.set(key, value);
  // Removal comes after the changes, so a field named in both is absent.
  for (const QString& key : without) entry.remove(key);
  return Value(std::move(entry));
}

// Takes any value, so a caller can also build a store whose results aren't a list.
Value ugSearchStore(Value results) {
  return Value(ValueMap{
      {QStringLiteral("page"),
       Value(ValueMap{{QStringLiteral("data"), Value(ValueMap{{QStringLiteral("results"), std::move(results)}})}})}});
}

Value ugSheetStore(ValueMap tab, QStringView content, const Value& meta) {
  ValueMap tabView{{QStringLiteral("wiki_tab"), Value(ValueMap{{QStringLiteral("content"), content.toString()}})}};
  // Without this test a null would be written as a "meta" field instead of the field being absent.
  if (!meta.isNull()) tabView.set(QStringLiteral("meta"), meta);
  return Value(ValueMap{{QStringLiteral("page"),
                         Value(ValueMap{{QStringLiteral("data"),
                                         Value(ValueMap{{QStringLiteral("tab"), Value(std::move(tab))},
                                                        {QStringLiteral("tab_view"), Value(std::move(tabView))}})}})}});
}

}  // namespace qv::test
