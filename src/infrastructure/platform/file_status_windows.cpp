// Qt adapter over the Windows core's file identity.
#include "infrastructure/platform/file_status.h"

#include "infrastructure/platform/win32/file_identity.h"

#include <QDir>

namespace korvane::platform {

std::optional<FileStatus> file_status(const QString& path)
{
    const std::optional<win32::FileIdentity> identity =
        win32::file_identity(QDir::toNativeSeparators(path).toStdWString());
    if (!identity)
        return std::nullopt;
    FileStatus status;
    status.device = identity->volume_serial;
    status.file_id = identity->file_index;
    status.size = identity->size;
    status.modified = identity->modified;
    status.is_regular = identity->is_regular;
    return status;
}

// NTFS's extent map needs a volume handle and privileges a desktop user rarely has; the
// file index is order enough.
std::optional<std::uint64_t> disk_position(const QString&) { return std::nullopt; }

} // namespace korvane::platform
