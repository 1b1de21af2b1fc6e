#include "infrastructure/filesystem/file_scanner.h"

#include "infrastructure/concurrency/ordered_parallel_map.h"
#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/filesystem/temporary_names.h"
#include "infrastructure/platform/folder_listing.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

QString normalised(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text.toLower();
}

bool is_drive_text(const QString& text)
{
    return text.size() >= 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter();
}

// One spelling per place, so that "keep", "./keep" and "/home/u/keep" name the same
// folder: absolute, cleaned, with the links of its existing part resolved.
QString canonical(const QString& path)
{
    return QDir::fromNativeSeparators(path_utils::normalize_path_for_storage(path));
}

// An excluded folder is matched whatever its kind of slash; a drive path ("C:/Data") is
// already absolute as text wherever the program runs.
QString canonical_exclusion(const QString& path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!platform::is_windows() && is_drive_text(text))
        return QDir::cleanPath(text);
    return canonical(text);
}

// True when `path` is `folder` or lies inside it, compared component by component as the
// system compares names.
bool is_within(const QString& path, const QString& folder)
{
    const Qt::CaseSensitivity sensitivity = platform::is_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (path.compare(folder, sensitivity) == 0)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix, sensitivity);
}

// Each root once: a root given twice, or lying inside another root, is walked with that
// root, never on its own, so no file is produced twice.
QStringList distinct_roots(const QStringList& roots)
{
    QStringList canonical_roots;
    for (const QString& root : roots)
        canonical_roots.append(canonical(root));
    QStringList kept;
    for (int i = 0; i < canonical_roots.size(); ++i) {
        const QString& root = canonical_roots.at(i);
        bool covered = false;
        for (int j = 0; j < canonical_roots.size() && !covered; ++j) {
            const QString& other = canonical_roots.at(j);
            if (i == j)
                continue;
            // Of two equal roots the first one is kept.
            const bool same = is_within(root, other) && is_within(other, root);
            covered = same ? j < i : is_within(root, other);
        }
        if (!covered)
            kept.append(root);
    }
    return kept;
}

// Roots are checked with std::filesystem, which gives the system's answer for a link.
[[maybe_unused]] fs::path to_native_path(const QString& text, std::false_type /*narrow*/)
{
    return fs::path(QFile::encodeName(text).toStdString());
}
[[maybe_unused]] fs::path to_native_path(const QString& text, std::true_type /*wide*/)
{
    return fs::path(text.toStdWString());
}

fs::path to_path(const QString& text) { return to_native_path(text, std::is_same<fs::path::value_type, wchar_t>{}); }

struct WalkContext {
    const FileScanner& scanner;
    const std::function<void(const QString&)>& visit;
    const std::function<bool()>& cancel_check;
    // Mount points of pseudo file systems, never entered.
    QSet<QString> kernel_folders;
    bool stopped = false;

    bool cancelled()
    {
        if (!stopped && cancel_check && cancel_check())
            stopped = true;
        return stopped;
    }
};

// What a walk finds in one folder and goes on with: its files and the subfolders it
// enters, in listing order. Empty for a folder the walk never enters: a pseudo file
// system, an excluded folder, one that cannot be read.
struct Listing {
    std::vector<QString> files;
    std::vector<QString> subfolders;
};

Listing list_folder(const QString& folder, const WalkContext& context)
{
    if (context.kernel_folders.contains(folder) || context.scanner.is_excluded(folder))
        return {};
    const std::optional<std::vector<platform::FolderEntry>> entries = platform::list_folder(folder);
    if (!entries)
        return {}; // no access, or vanished since it was listed
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    Listing listing;
    for (const platform::FolderEntry& entry : *entries) {
        switch (entry.kind) {
        case platform::FolderEntry::Kind::FOLDER:
            // A download under way keeps its half-made files in a folder of ours.
            if (!temporary_names::is_temporary_folder(entry.name))
                listing.subfolders.push_back(prefix + entry.name);
            break;
        case platform::FolderEntry::Kind::LINK_TO_FOLDER:
            // Listed with the folders but never entered, as a walk that does not follow
            // links treats it.
            break;
        case platform::FolderEntry::Kind::LINK_TO_FILE:
            if (context.scanner.offers_file_links())
                listing.files.push_back(prefix + entry.name);
            break;
        case platform::FolderEntry::Kind::OTHER:
            listing.files.push_back(prefix + entry.name);
            break;
        }
    }
    return listing;
}

void visit_files(const std::vector<QString>& files, WalkContext& context)
{
    for (const QString& path : files) {
        if (context.cancelled())
            return;
        if (context.scanner.includes_file(path))
            context.visit(path);
    }
}

void walk_folder(const QString& folder, WalkContext& context)
{
    if (context.cancelled())
        return;
    const Listing listing = list_folder(folder, context);
    visit_files(listing.files, context);
    for (const QString& subfolder : listing.subfolders) {
        if (context.stopped)
            return;
        walk_folder(subfolder, context);
    }
}

// A stretch of the walk that a helper thread can take on its own: some files (those of
// one folder, or a root that is a file), or a whole folder below. Laid end to end, in
// order, the stretches are the walk.
struct WalkStretch {
    std::vector<QString> files;
    QString folder;
    int depth = 0;
};

void walk_stretch(const WalkStretch& stretch, WalkContext& context)
{
    visit_files(stretch.files, context);
    if (!stretch.folder.isEmpty() && !context.stopped)
        walk_folder(stretch.folder, context);
}

// Folders are split into their files and their subfolders, level by level from the roots,
// until there are enough stretches for the helpers to share; three levels at most, which
// the calling thread reads on its own.
void split_for_helpers(std::vector<WalkStretch>& stretches, WalkContext& context, std::size_t enough)
{
    constexpr int MAX_SPLIT_DEPTH = 3;
    for (int depth = 0; depth < MAX_SPLIT_DEPTH && stretches.size() < enough; ++depth) {
        std::vector<WalkStretch> split;
        for (WalkStretch& stretch : stretches) {
            if (stretch.folder.isEmpty() || stretch.depth != depth || context.cancelled()) {
                split.push_back(std::move(stretch));
                continue;
            }
            Listing listing = list_folder(stretch.folder, context);
            split.push_back({std::move(listing.files), {}, depth});
            for (QString& subfolder : listing.subfolders)
                split.push_back({{}, std::move(subfolder), depth + 1});
        }
        stretches = std::move(split);
    }
}

} // namespace

FileScanner::FileScanner(const QStringList& excluded_paths, const std::optional<QSet<QString>>& extensions,
                         FileLinks file_links)
    : _file_links(file_links)
{
    for (const QString& excluded : excluded_paths) {
        const QString prefix = normalised(canonical_exclusion(excluded));
        if (!_excluded_prefixes.contains(prefix))
            _excluded_prefixes.append(prefix);
    }
    if (extensions)
        _extensions = *extensions;
}

bool FileScanner::is_excluded(const QString& path) const
{
    if (_excluded_prefixes.isEmpty())
        return false;
    const QString text = normalised(path);
    for (const QString& prefix : _excluded_prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

bool FileScanner::includes_file(const QString& path) const
{
    if (is_excluded(path))
        return false;
    const int separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (temporary_names::is_temporary(path.mid(separator + 1)))
        return false;
    if (_extensions.isEmpty())
        return true;
    // A name without an extension never passes a filter, whatever the filter holds.
    const QString extension = last_extension(path);
    return !extension.isEmpty() && _extensions.contains(extension);
}

void FileScanner::scan(const QStringList& roots, const std::function<void(const QString&)>& visit,
                       const std::function<bool()>& cancel_check, int threads) const
{
    WalkContext context{*this, visit, cancel_check, {}};
    const QStringList kernel_folders = platform::pseudo_file_system_folders();
    context.kernel_folders = QSet<QString>(kernel_folders.begin(), kernel_folders.end());
    std::vector<WalkStretch> stretches;
    for (const QString& root : distinct_roots(roots)) {
        const fs::path path = to_path(root);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status))
            continue;
        if (fs::is_directory(status))
            stretches.push_back({{}, root, 0});
        else if (includes_file(root))
            stretches.push_back({{root}, {}, 0});
    }
    if (threads <= 1) {
        for (const WalkStretch& stretch : stretches) {
            if (context.stopped)
                return;
            walk_stretch(stretch, context);
        }
        return;
    }

    split_for_helpers(stretches, context, static_cast<std::size_t>(threads) * 8);
    // Helpers never call the caller's cancel check: it is asked here, before every file
    // handed on, and a stop reaches the helpers through this flag.
    std::atomic<bool> stop{context.stopped};
    const std::function<bool()> stopping = [&stop] { return stop.load(); };
    OrderedParallelMap<std::vector<QString>>::run(
        0, static_cast<int>(stretches.size()), {threads, threads * 4},
        [&](int index) {
            std::vector<QString> found;
            const std::function<void(const QString&)> keep = [&found](const QString& path) { found.push_back(path); };
            WalkContext helper{*this, keep, stopping, context.kernel_folders};
            walk_stretch(stretches[static_cast<std::size_t>(index)], helper);
            return found;
        },
        [&](int, std::vector<QString>&& found) {
            for (const QString& path : found) {
                if (context.cancelled()) {
                    stop = true;
                    return;
                }
                visit(path);
            }
        },
        stopping);
}

QStringList FileScanner::collect(const QStringList& roots, const std::function<bool()>& cancel_check) const
{
    QStringList paths;
    scan(
        roots, [&paths](const QString& path) { paths.append(path); }, cancel_check);
    return paths;
}

} // namespace korvane
