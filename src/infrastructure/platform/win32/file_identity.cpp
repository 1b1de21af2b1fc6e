#include "infrastructure/platform/win32/file_identity.h"

#include "infrastructure/platform/win32/long_path.h"
#include "infrastructure/platform/win32/unique_handle.h"
#include "infrastructure/platform/win32/windows_api.h"

namespace korvane::win32 {
namespace {

constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;
// 1601-01-01 to 1970-01-01 in ticks of 100 ns.
constexpr std::uint64_t EPOCH_DIFFERENCE_TICKS = 116'444'736'000'000'000;

std::uint64_t join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

} // namespace

double unix_seconds(std::uint64_t file_time_ticks)
{
    const auto since_epoch =
        static_cast<std::int64_t>(file_time_ticks) - static_cast<std::int64_t>(EPOCH_DIFFERENCE_TICKS);
    return static_cast<double>(since_epoch) / static_cast<double>(TICKS_PER_SECOND);
}

std::optional<FileIdentity> file_identity(const std::wstring& path)
{
    // No access rights are asked for: reading the attributes needs none, so a file another
    // program holds open exclusively can still be examined. Backup semantics lets the call
    // open a folder as well.
    const UniqueHandle file(CreateFileW(extended_length_path(path).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    FileIdentity identity;
    identity.volume_serial = info.dwVolumeSerialNumber;
    identity.file_index = join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
    identity.modified = unix_seconds(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    // A device or a pipe is no regular file either, but CreateFileW on a path only
    // reaches those through device names, which no scan lists.
    identity.is_regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return identity;
}

} // namespace korvane::win32
