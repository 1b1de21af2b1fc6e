#include "infrastructure/filesystem/delete_service.h"

#include "infrastructure/platform/platform.h"

#include <QFileInfo>

namespace korvane {

RecycleResult delete_to_recycle_bin(const QStringList& paths)
{
    RecycleResult result;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            ++result.failed;
            continue;
        }
        // The size is read before the move: afterwards the file is somewhere else.
        const qint64 size = info.size();
        if (!platform::move_to_trash(path).isEmpty()) {
            ++result.failed;
            continue;
        }
        ++result.moved;
        result.bytes_moved += size;
    }
    return result;
}

} // namespace korvane
