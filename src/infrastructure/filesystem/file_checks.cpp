/*
 * Checks files, folders and disk space before a file tool starts work, and swaps a finished file
 * into the place of an old one. Each function stops at the first thing that fails and returns a
 * message naming the path. The standard file system calls take an error code, so their failures
 * become results the caller can show instead of exceptions. A check describes only the moment it
 * ran, so later steps can still fail and must handle that themselves.
 */
#include "infrastructure/filesystem/file_checks.h"

#include "domain/byte_size.h"
#include "infrastructure/filesystem/native_path.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace korvane::file_checks {
namespace {

namespace fs = std::filesystem;

const QLatin1String WRITE_PROBE_PREFIX(".korvane_write_");
const QLatin1String BACKUP_SUFFIX(".korvane_backup");
constexpr int PROBE_TOKEN_DIGITS = 32;

// Asking for more than 32 digits still gives 32.
QString random_hex_token(int digits)
{
    // Id128 is the 32 lower-case hex digits of the UUID without braces or dashes.
    return QUuid::createUuid().toString(QUuid::Id128).left(digits);
}

CheckResult failure(const QString& message) { return {false, message}; }

} // namespace

CheckResult check_file_readable(const QString& path)
{
    const fs::path native = native_path::of(path);
    std::error_code error;
    // Links are followed here. A folder, or a path that cannot be examined, gets this same
    // message.
    if (!fs::is_regular_file(native, error))
        return failure(QStringLiteral("File does not exist: ") + path);
    const std::uintmax_t size = fs::file_size(native, error);
    if (error)
        return failure(QStringLiteral("Cannot stat file ") + path + QStringLiteral(": ") + native_path::reason(error));
    if (size == 0)
        return failure(QStringLiteral("File is empty: ") + path);
    // Opening is the one test that sees every reason a read is refused (modes, ACLs, a
    // file locked by another program on Windows).
    const std::ifstream stream(native, std::ios::binary);
    if (!stream.is_open())
        return failure(QStringLiteral("File is not readable: ") + path);
    return {true, QString()};
}

CheckResult check_source_folder(const QString& path)
{
    if (path.isEmpty())
        return failure(QStringLiteral("No folder given"));
    std::error_code error;
    const fs::file_status status = fs::status(native_path::of(path), error);
    // Tested before the error code, because a missing path can set that code too and would then
    // get the less exact message below.
    if (status.type() == fs::file_type::not_found)
        return failure(QStringLiteral("Folder does not exist: ") + path);
    if (error)
        return failure(QStringLiteral("Cannot open folder ") + path + QStringLiteral(": ")
                       + native_path::reason(error));
    if (!fs::is_directory(status))
        return failure(QStringLiteral("Not a folder: ") + path);
    return {true, QString()};
}

CheckResult check_dir_writable(const QString& path)
{
    std::error_code error;
    // Missing parent folders are created as well, and an existing folder is left as it is.
    fs::create_directories(native_path::of(path), error);
    if (error)
        return failure(QStringLiteral("Cannot create directory ") + path + QStringLiteral(": ")
                       + native_path::reason(error));

    const auto not_writable = [&path](const QString& why) {
        return failure(QStringLiteral("Directory is not writable: ") + path + QStringLiteral(": ") + why);
    };
    // The random name keeps the probe from overwriting a file already in the folder, and keeps two
    // checks running at once from sharing one probe.
    QFile probe(QDir(path).filePath(WRITE_PROBE_PREFIX + random_hex_token(PROBE_TOKEN_DIGITS)));
    if (!probe.open(QIODevice::WriteOnly))
        return not_writable(probe.errorString());
    const QByteArray content = QByteArrayLiteral("ok");
    // A full disk shows only when the bytes leave our buffer, hence the flush.
    const bool written = probe.write(content) == content.size() && probe.flush();
    // Saved now, because closing and removing the probe can change the error text.
    const QString write_error = probe.errorString();
    probe.close();
    // A probe that is already gone is fine; one left behind fails the check. If the write had
    // failed too, its error is reported, as it came first.
    if (!probe.remove() && probe.exists())
        return not_writable(written ? probe.errorString() : write_error);
    if (!written)
        return not_writable(write_error);
    return {true, QString()};
}

CheckResult check_free_space(const QString& path, qint64 required_bytes)
{
    QString error;
    const std::optional<qint64> free_bytes = platform::free_space_bytes(path_utils::to_long_path(path), &error);
    if (!free_bytes)
        return failure(QStringLiteral("Cannot check disk space for ") + path + QStringLiteral(": ") + error);
    if (*free_bytes < required_bytes) {
        return failure(QStringLiteral("Insufficient disk space in ") + path + QStringLiteral(": need ")
                       + format_byte_size(static_cast<double>(required_bytes), ByteSizeTopUnit::PB)
                       + QStringLiteral(", available ")
                       + format_byte_size(static_cast<double>(*free_bytes), ByteSizeTopUnit::PB));
    }
    return {true, QString()};
}

CheckResult safe_replace_file(const QString& source, const QString& target)
{
    const fs::path source_native = native_path::of(source);
    const fs::path target_native = native_path::of(target);
    std::error_code error;
    // The source is examined before anything is moved, so these early returns leave the target
    // untouched.
    if (!fs::is_regular_file(source_native, error))
        return failure(QStringLiteral("Compressed output was not created: ") + source);
    const std::uintmax_t size = fs::file_size(source_native, error);
    if (error)
        return failure(QStringLiteral("Compressed output was not created: ") + source);
    if (size == 0)
        return failure(QStringLiteral("Compressed output is empty: ") + source);

    fs::path backup = target_native;
    // The suffix is added to the full name, so "movie.mp4" is kept as "movie.mp4.korvane_backup"
    // in the same folder, where a rename need not copy data.
    backup += std::string(BACKUP_SUFFIX.data(), static_cast<std::size_t>(BACKUP_SUFFIX.size()));
    bool backup_made = false;

    // Put the old file back when it is not where it belongs, and drop the new one: the
    // caller keeps what it had before the attempt.
    const auto roll_back = [&](const std::error_code& why) {
        // Clean-up uses its own error code because `why` refers to the caller's `error`, which
        // must still hold the first failure when the message is built.
        std::error_code ignored;
        // The backup returns only to a vacant target name, so it never overwrites a file standing
        // there.
        if (backup_made && fs::exists(backup, ignored) && !fs::exists(target_native, ignored))
            fs::rename(backup, target_native, ignored);
        if (fs::exists(source_native, ignored))
            fs::remove(source_native, ignored);
        return failure(QStringLiteral("Failed to replace ") + target + QStringLiteral(": ") + native_path::reason(why));
    };

    const bool target_exists = fs::exists(target_native, error);
    if (error)
        return roll_back(error);
    if (target_exists) {
        // A backup left over from an earlier run is cleared to make room for the present target.
        // Without a target this block is skipped and such a leftover stays.
        const bool stale_backup = fs::exists(backup, error);
        if (!error && stale_backup)
            fs::remove(backup, error);
        if (error)
            return roll_back(error);
        // rename replaces in one step (rename(2); MoveFileEx with replace on Windows), so
        // at every moment the old content exists under one of its two names.
        fs::rename(target_native, backup, error);
        if (error)
            return roll_back(error);
        // Set only after the rename worked, so a roll back never mistakes a leftover from an
        // earlier run for the file moved aside here.
        backup_made = true;
    }
    // A rename cannot cross file systems. If source and target lie on different ones it fails
    // here, and roll_back renames the backup to the target name again.
    fs::rename(source_native, target_native, error);
    if (error)
        return roll_back(error);
    // The old content is given up only once the new file stands under the target name.
    if (backup_made) {
        fs::remove(backup, error);
        if (error)
            return roll_back(error);
    }
    return {true, QString()};
}

} // namespace korvane::file_checks
