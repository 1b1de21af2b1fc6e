#include "infrastructure/filesystem/file_mover.h"

#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace korvane::file_mover {
namespace {

namespace fs = std::filesystem;

const QLatin1String PARTIAL_PREFIX(".korvane_move_");
const QLatin1String PARTIAL_SUFFIX(".part");
constexpr int PARTIAL_TOKEN_DIGITS = 12;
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
    const QString partial =
        sibling(target, PARTIAL_PREFIX + QUuid::createUuid().toString(QUuid::Id128).left(PARTIAL_TOKEN_DIGITS)
                            + PARTIAL_SUFFIX);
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
    fs::remove(source_native, error);
    if (error) {
        // Two copies would be a surprise of their own: take the new one back so the caller
        // finds the file where it was.
        std::error_code ignored;
        fs::remove(fs_path(placed.path), ignored);
        fail(QStringLiteral("Cannot remove ") + source + QStringLiteral(": ") + error_text(error));
    }
    return placed.path;
}

} // namespace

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
