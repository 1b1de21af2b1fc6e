#include "infrastructure/filesystem/file_mover.h"

#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/filesystem/temporary_names.h"
#include "infrastructure/platform/move_claim.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane::file_mover {
namespace {

namespace fs = std::filesystem;

// A name can be taken between our look and the rename (another program, another run);
// each refusal moves on to the next free name, up to this many times.
constexpr int RENAME_ATTEMPTS = 100;

fs::path fs_path(const QString& path) { return native_path::of(path); }

QString error_text(const std::error_code& error) { return native_path::reason(error); }

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// The folder resolved, the name as given: two spellings of one folder are the same place,
// while the file name itself is compared as written.
QString place_of(const QString& path)
{
    const QFileInfo info(path);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return QDir(folder).filePath(info.fileName());
}

bool same_place(const QString& a, const QString& b)
{
    // Windows file names ignore case, so there "Photo.jpg" and "photo.jpg" name one file.
    const Qt::CaseSensitivity sensitivity = platform::is_windows() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return place_of(a).compare(place_of(b), sensitivity) == 0;
}

QString sibling(const QString& path, const QString& name)
{
    return QDir::toNativeSeparators(QDir(QFileInfo(path).path()).filePath(name));
}

// Renames into the first free name from `target` on; the result says where it went, or
// why it could not.
struct Placed {
    platform::RenameResult result;
    QString path;
};

Placed rename_to_free_name(const QString& from, const QString& target)
{
    const NameTaken taken = [&from](const QString& candidate) {
        return path_exists(candidate) && !same_place(candidate, from);
    };
    Placed placed;
    for (int attempt = 0; attempt < RENAME_ATTEMPTS; ++attempt) {
        placed.path = first_free_path(target, taken);
        // The file already carries one of the names it would get: it stays as it is.
        if (same_place(placed.path, from))
            return {{platform::RenameResult::Kind::Done, QString()}, from};
        placed.result =
            platform::rename_no_replace(path_utils::to_long_path(from), path_utils::to_long_path(placed.path));
        if (placed.result.kind != platform::RenameResult::Kind::TargetExists)
            return placed;
    }
    return placed;
}

QString copy_across_volumes(const QString& source, const QString& target)
{
    // Held until the source is gone: another run that meets the file meanwhile leaves it.
    platform::MoveClaim claim(source);
    if (!claim.held())
        fail(QStringLiteral("Cannot move ") + source
             + QStringLiteral(": another run is moving it, or it is no longer there"));
    const QString partial = sibling(target, temporary_names::new_move_partial_name());
    const fs::path source_native = fs_path(source);
    const fs::path partial_native = fs_path(partial);
    std::error_code error;
    const auto give_up = [&](const QString& why) {
        std::error_code ignored;
        fs::remove(partial_native, ignored);
        fail(QStringLiteral("Cannot move to ") + target + QStringLiteral(": ") + why);
    };

    const fs::file_time_type modified = fs::last_write_time(source_native, error);
    if (error)
        fail(QStringLiteral("Cannot read ") + source + QStringLiteral(": ") + error_text(error));
    fs::copy_file(source_native, partial_native, fs::copy_options::none, error);
    if (error)
        give_up(error_text(error));
    // Photo tools sort and date files by this time; a move must not turn it into today.
    fs::last_write_time(partial_native, modified, error);
    if (error)
        give_up(error_text(error));

    const Placed placed = rename_to_free_name(partial, target);
    if (placed.result.kind != platform::RenameResult::Kind::Done)
        give_up(placed.result.error);
    const QString not_removed = claim.remove_claimed();
    if (!not_removed.isEmpty()) {
        // Two copies would be a surprise of their own: take the new one back so the caller
        // finds the file where it was.
        std::error_code ignored;
        fs::remove(fs_path(placed.path), ignored);
        fail(QStringLiteral("Cannot remove ") + source + QStringLiteral(": ") + not_removed);
    }
    return placed.path;
}

// A file name as Qt spells it. Paths are bytes on POSIX systems and UTF-16 on Windows;
// one overload of each pair is used, depending on the system's native path string.
[[maybe_unused]] QString from_native(const std::string& native)
{
    return QFile::decodeName(QByteArray::fromStdString(native));
}
[[maybe_unused]] QString from_native(const std::wstring& native) { return QString::fromStdWString(native); }

QString name_of(const fs::path& name) { return from_native(name.native()); }

bool is_link(const QString& path)
{
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(fs_path(path), error));
}

// A link is made anew at its new place, pointing where it pointed: a relative target is
// rewritten relative to the new folder, an absolute one is kept. Making a link never
// replaces a name that exists, so the free name is claimed by the creation itself.
QString move_link(const QString& source, const QString& target)
{
    const fs::path source_native = fs_path(source);
    std::error_code error;
    const fs::path pointed = fs::read_symlink(source_native, error);
    if (error)
        fail(QStringLiteral("Cannot read link ") + source + QStringLiteral(": ") + error_text(error));
    fs::path new_target = pointed;
    if (pointed.is_relative()) {
        // Both folders resolved, so that ".." steps the way the system will step them.
        const fs::path destination_folder = fs::weakly_canonical(fs_path(QFileInfo(target).absolutePath()), error);
        const fs::path source_folder = fs::weakly_canonical(fs::absolute(source_native, error).parent_path(), error);
        const fs::path absolute_target = (source_folder / pointed).lexically_normal();
        new_target = absolute_target.lexically_relative(destination_folder);
        if (new_target.empty())
            new_target = absolute_target;
    }
    const NameTaken taken = [](const QString& candidate) { return path_exists(candidate); };
    QString placed;
    for (int attempt = 0; attempt < RENAME_ATTEMPTS && placed.isEmpty(); ++attempt) {
        const QString candidate = first_free_path(target, taken);
        fs::create_symlink(new_target, fs_path(candidate), error);
        if (!error)
            placed = candidate;
        else if (error != std::errc::file_exists)
            fail(QStringLiteral("Cannot move to ") + candidate + QStringLiteral(": ") + error_text(error));
    }
    if (placed.isEmpty())
        fail(QStringLiteral("Cannot move to ") + target + QStringLiteral(": ") + error_text(error));
    fs::remove(source_native, error);
    if (error) {
        std::error_code ignored;
        fs::remove(fs_path(placed), ignored);
        fail(QStringLiteral("Cannot remove ") + source + QStringLiteral(": ") + error_text(error));
    }
    return placed;
}

} // namespace

std::int64_t entry_size(const QString& path)
{
    const fs::path native = fs_path(path);
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(native, error))) {
        // What a link takes on disk is the text of its target.
        const fs::path pointed = fs::read_symlink(native, error);
        if (error)
            throw std::runtime_error(error_text(error).toStdString());
        return static_cast<std::int64_t>(pointed.native().size());
    }
    const std::uintmax_t size = fs::file_size(native, error);
    if (error)
        throw std::runtime_error(error_text(error).toStdString());
    return static_cast<std::int64_t>(size);
}

int remove_stale_partials(const QString& folder)
{
    int removed = 0;
    std::error_code error;
    fs::directory_iterator entries(fs_path(folder), error);
    const fs::directory_iterator end;
    // A folder that cannot be listed has nothing of ours to tidy; the move itself will say
    // what is wrong with it.
    for (; !error && entries != end; entries.increment(error)) {
        const fs::path& path = entries->path();
        const qint64 owner = temporary_names::move_partial_owner(name_of(path.filename()));
        // A partial of a live run (this one included) is that run's to finish or remove.
        if (owner == 0 || platform::process_is_running(owner))
            continue;
        std::error_code ignored;
        if (fs::remove(path, ignored))
            ++removed;
    }
    return removed;
}

QString numbered_name(const QString& file_name, int counter)
{
    const int dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString tag = QLatin1Char('_') + QString::number(counter);
    if (dot <= 0)
        return file_name + tag;
    return file_name.left(dot) + tag + file_name.mid(dot);
}

bool path_exists(const QString& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(fs_path(path), error));
}

QString first_free_path(const QString& target, const NameTaken& taken)
{
    const NameTaken claimed = taken ? taken : NameTaken(&path_exists);
    if (!claimed(target))
        return target;
    const QString name = QFileInfo(target).fileName();
    for (int counter = 1;; ++counter) {
        QString candidate = sibling(target, numbered_name(name, counter));
        if (!claimed(candidate))
            return candidate;
    }
}

QString move_to_free_name(const QString& source, const QString& target)
{
    if (!path_exists(source))
        fail(QStringLiteral("Cannot move ") + source + QStringLiteral(": ")
             + error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
    if (same_place(source, target))
        return source;
    if (is_link(source))
        return move_link(source, target);
    const Placed placed = rename_to_free_name(source, target);
    switch (placed.result.kind) {
    case platform::RenameResult::Kind::Done:
        return placed.path;
    case platform::RenameResult::Kind::CrossDevice:
        return copy_across_volumes(source, target);
    case platform::RenameResult::Kind::TargetExists:
    case platform::RenameResult::Kind::Failed:
        break;
    }
    fail(QStringLiteral("Cannot move to ") + placed.path + QStringLiteral(": ") + placed.result.error);
}

} // namespace korvane::file_mover
