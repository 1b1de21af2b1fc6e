#include "infrastructure/filesystem/file_scanner.h"

#include "infrastructure/filesystem/file_categories.h"

#include <QFile>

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
    if (context.scanner.is_excluded(to_qstring(folder)))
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
        if (!context.scanner.is_excluded(to_qstring(subfolder)))
            walk_folder(subfolder, context);
    }
}

} // namespace

FileScanner::FileScanner(const QStringList& excluded_paths, const std::optional<QSet<QString>>& extensions)
{
    for (const QString& excluded : excluded_paths) {
        const QString prefix = normalised(excluded);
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
    if (_extensions.isEmpty())
        return true;
    // A name without an extension never passes a filter, whatever the filter holds.
    const QString extension = last_extension(path);
    return !extension.isEmpty() && _extensions.contains(extension);
}

void FileScanner::scan(const QStringList& roots, const std::function<void(const QString&)>& visit,
                       const std::function<bool()>& cancel_check) const
{
    WalkContext context{*this, visit, cancel_check};
    for (const QString& root : roots) {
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
