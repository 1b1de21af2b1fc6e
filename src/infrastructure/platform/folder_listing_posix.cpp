#include "infrastructure/platform/folder_listing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace korvane::platform {
namespace {

bool leads_to_folder(int folder, const char* name)
{
    struct stat target {};
    return ::fstatat(folder, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

// For the file systems whose listing does not say (DT_UNKNOWN), one status call.
FolderEntry::Kind kind_by_status(int folder, const char* name)
{
    struct stat own {};
    if (::fstatat(folder, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntry::Kind::OTHER;
    if (S_ISDIR(own.st_mode))
        return FolderEntry::Kind::FOLDER;
    if (S_ISLNK(own.st_mode))
        return leads_to_folder(folder, name) ? FolderEntry::Kind::LINK_TO_FOLDER : FolderEntry::Kind::LINK_TO_FILE;
    return FolderEntry::Kind::OTHER;
}

} // namespace

std::optional<std::vector<FolderEntry>> list_folder(const QString& folder)
{
    DIR* const listing = ::opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr)
        return std::nullopt;
    const int descriptor = ::dirfd(listing);
    std::vector<FolderEntry> entries;
    // A read error ends the listing with the names read so far. readdir is safe on a
    // stream of its own, which each call has; what is not is sharing one stream.
    while (const struct dirent* entry = ::readdir(listing)) { // NOLINT(concurrency-mt-unsafe)
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        FolderEntry::Kind kind = FolderEntry::Kind::OTHER;
        switch (entry->d_type) {
        case DT_DIR:
            kind = FolderEntry::Kind::FOLDER;
            break;
        case DT_LNK:
            kind =
                leads_to_folder(descriptor, name) ? FolderEntry::Kind::LINK_TO_FOLDER : FolderEntry::Kind::LINK_TO_FILE;
            break;
        case DT_UNKNOWN:
            kind = kind_by_status(descriptor, name);
            break;
        default:
            break;
        }
        entries.push_back(
            {QFile::decodeName(QByteArray::fromRawData(name, static_cast<int>(std::strlen(name)))), kind});
    }
    ::closedir(listing);
    return entries;
}

} // namespace korvane::platform
