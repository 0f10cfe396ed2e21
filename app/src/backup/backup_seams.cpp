/*
 * Anchors the abstract backup service's virtual destructor in one source file.
 */
#include "backup/cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/library_snapshot_service.h"

namespace qv {

CloudBackupService::~CloudBackupService() = default;

}  // namespace qv
