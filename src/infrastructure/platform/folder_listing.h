#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace korvane::platform {

// One name in a folder, and what a walk that does not follow folder links makes of it.
struct FolderEntry {
    enum class Kind {
        // A folder of its own, to be entered.
        FOLDER,
        // A link (or a junction) that leads to a folder: listed, never entered.
        LINK_TO_FOLDER,
        // A link that leads to a file, or to nothing.
        LINK_TO_FILE,
        // Anything else: a file, a device.
        OTHER,
    };
    QString name;
    Kind kind = Kind::OTHER;
};

// The names in a folder in the order the system lists them, "." and ".." left out; empty
// when the folder cannot be read. The kind comes with the listing on the common file
// systems, so a walk costs no status call per name. std::filesystem built and split a path
// object per name, which made its walks twice as slow.
std::optional<std::vector<FolderEntry>> list_folder(const QString& folder);

} // namespace korvane::platform
