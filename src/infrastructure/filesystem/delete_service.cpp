#include "infrastructure/filesystem/delete_service.h"

#include "infrastructure/filesystem/file_mover.h"
#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/platform/platform.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane {

RecycleResult delete_to_recycle_bin(const QStringList& paths, const RecycleStep& step)
{
    RecycleResult result;
    const auto total = static_cast<int>(paths.size());
    for (int done = 0; done < total; ++done) {
        const QString& path = paths.at(done);
        if (step && !step(done, total, path)) {
            result.stopped = true;
            break;
        }
        std::error_code error;
        // Not following links: a dangling link is still a thing to trash.
        const std::filesystem::file_status status = std::filesystem::symlink_status(native_path::of(path), error);
        if (!std::filesystem::exists(status)) {
            ++result.failed;
            result.failures.append(path + QStringLiteral(": ")
                                   + native_path::reason(std::make_error_code(std::errc::no_such_file_or_directory)));
            continue;
        }
        // The size is read before the move: afterwards the file is somewhere else.
        std::int64_t size = 0;
        try {
            size = file_mover::entry_size(path);
        } catch (const std::runtime_error&) {
            // A size that cannot be read (a folder, no access) does not stop the move;
            // it only leaves the freed space uncounted.
        }
        const QString why = platform::move_to_trash(path);
        if (!why.isEmpty()) {
            ++result.failed;
            result.failures.append(path + QStringLiteral(": ") + why);
            continue;
        }
        ++result.moved;
        result.bytes_moved += size;
        result.moved_paths.append(path);
    }
    return result;
}

} // namespace korvane
