#include "infrastructure/filesystem/file_scanner.h"

#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/filesystem/temporary_names.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <filesystem>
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

// Paths are bytes on POSIX systems and UTF-16 on Windows; one overload of each pair is
// used, depending on the system's native path string.
[[maybe_unused]] QString from_native(const std::string& native)
{
    return QFile::decodeName(QByteArray::fromStdString(native));
}
[[maybe_unused]] QString from_native(const std::wstring& native) { return QString::fromStdWString(native); }

QString to_qstring(const fs::path& path) { return from_native(path.native()); }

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

void walk_folder(const fs::path& folder, WalkContext& context)
{
    if (context.cancelled())
        return;
    const QString folder_text = to_qstring(folder);
    if (context.kernel_folders.contains(folder_text) || context.scanner.is_excluded(folder_text))
        return;

    std::vector<fs::path> subfolders;
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return; // no access, or vanished since it was listed
    for (const fs::directory_entry& entry : entries) {
        std::error_code kind_error;
        // A link to a folder is listed with the folders but never entered, as a walk that
        // does not follow links treats it.
        if (entry.is_directory(kind_error)) {
            if (!entry.is_symlink(kind_error))
                subfolders.push_back(entry.path());
        } else {
            files.push_back(entry.path());
        }
    }

    for (const fs::path& file : files) {
        if (context.cancelled())
            return;
        const QString path = to_qstring(file);
        if (context.scanner.includes_file(path))
            context.visit(path);
    }
    for (const fs::path& subfolder : subfolders) {
        if (context.stopped)
            return;
        // A download under way keeps its half-made files in a folder of ours.
        if (!temporary_names::is_temporary_folder(to_qstring(subfolder.filename())))
            walk_folder(subfolder, context);
    }
}

} // namespace

FileScanner::FileScanner(const QStringList& excluded_paths, const std::optional<QSet<QString>>& extensions)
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
                       const std::function<bool()>& cancel_check) const
{
    WalkContext context{*this, visit, cancel_check, {}};
    const QStringList kernel_folders = platform::pseudo_file_system_folders();
    context.kernel_folders = QSet<QString>(kernel_folders.begin(), kernel_folders.end());
    for (const QString& root : distinct_roots(roots)) {
        if (context.stopped)
            return;
        const fs::path path = to_path(root);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status))
            continue;
        if (fs::is_directory(status)) {
            walk_folder(path, context);
        } else if (includes_file(root)) {
            visit(root);
        }
    }
}

QStringList FileScanner::collect(const QStringList& roots, const std::function<bool()>& cancel_check) const
{
    QStringList paths;
    scan(
        roots, [&paths](const QString& path) { paths.append(path); }, cancel_check);
    return paths;
}

} // namespace korvane
