#pragma once

// Chart-service pages as the service writes them: a div whose class holds
// js-store and whose data-content is the HTML-escaped JSON of the page's
// store, built from plain values after the service's field names.

#include "core/plain_value.h"

#include <QString>
#include <QStringList>

namespace qv::test {

// `text` escaped for a double-quoted HTML attribute.
QString htmlEscaped(const QString& text);

// A page around `store` (written as JSON, under "store").
QString ugPage(const Value& store);

// A search result entry of a public chart; `changes` replace or add
// fields, the fields named in `without` are left out.
Value ugResultEntry(QStringView song, const QString& url, ValueMap changes = {}, const QStringList& without = {});
// The store of a search page holding `results`.
Value ugSearchStore(Value results);

// The store of a chart page: "tab" and "tab_view" with its "wiki_tab"
// content; `meta` becomes tab_view's "meta" unless it is null.
Value ugSheetStore(ValueMap tab, QStringView content, const Value& meta = Value());

}  // namespace qv::test
