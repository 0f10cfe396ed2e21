/*
 * Makes record ids from random UUIDs, independent of the database.
 */
#include "repositories/new_id.h"

#include <QUuid>

namespace qv {

QString newRecordId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace qv
