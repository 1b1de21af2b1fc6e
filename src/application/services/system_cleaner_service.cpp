/*
 * Measures and empties a list of cleaning targets, refusing those whose place on disk would
 * endanger other folders. Both preview and clean first work out the guarded target paths and the
 * kept folders, then pass each enabled target through open_target, which either hands back an
 * opened root or throws the reason for refusal. The recycle bin has no root and goes through its
 * own platform calls. An error ends only the target it arose in and is listed in the result.
 * During a clean, CleanRun holds the totals and turns them into progress records.
 */
#include "application/services/system_cleaner_service.h"

#include "domain/byte_size.h"
#include "domain/user_error.h"
#include "infrastructure/platform/clean_root.h"
#include "infrastructure/platform/system_cleaning.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace korvane {
namespace {

// Per-entry records beyond a few per frame only cost the cleaner time: the window shows
// one per frame at most. The last entry of a target is always reported.
constexpr qint64 STEP_REPORT_INTERVAL_NS = 10'000'000;

QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

bool is_recycle_bin(const CleanTarget& target) { return target.path == platform::RECYCLE_BIN_MARKER; }

// Resolves links so that two spellings of one folder compare equal as text. canonicalFilePath
// returns an empty string for a path that does not exist, so such a path falls back to its cleaned
// absolute form.
QString real_or_clean(const QString& path)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

// True only for a path strictly below the folder; a folder does not hold itself. The added slash
// keeps /data/ab from counting as inside /data/a. The root needs its own case, since adding a
// slash to it would give a double slash that matches no normal path.
bool holds(const QString& folder, const QString& path)
{
    return folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

QVector<CleanTarget> enabled_only(const QVector<CleanTarget>& targets)
{
    QVector<CleanTarget> enabled;
    for (const CleanTarget& target : targets) {
        if (target.enabled)
            enabled.append(target);
    }
    return enabled;
}

// The running totals of one clean and the progress records made from them.
class CleanRun final {
public:
    CleanRun(int target_count, const SystemCleanerService::ProgressCallback& callback)
        : _target_count(target_count), _callback(callback)
    {
        _clock.start();
    }

    double elapsed() const { return static_cast<double>(_clock.nsecsElapsed()) / 1e9; }

    // The share is the percentage done of the current target, and pending is the number of bytes
    // to show as freed that are not yet in the totals.
    void report(int position, const QString& label, const QString& folder, const QString& name, double share,
                std::int64_t pending) const
    {
        if (!_callback)
            return;
        const double seconds = elapsed();
        // Every target weighs the same, whatever its size. Halfway through the second of four
        // targets, position is 1 and share is 50, so (1 + 0.5) / 4 gives 37.5 percent.
        const double overall =
            _target_count == 0 ? 100.0 : (position + share / 100.0) / static_cast<double>(_target_count) * 100.0;
        ProgressRecord record;
        record["label"] = label.toStdString();
        record["current_task"] = label.toStdString();
        record["current_folder"] = folder.toStdString();
        record["current_file_name"] = name.toStdString();
        record["freed"] = result.freed_bytes + pending;
        record["saved_size"] = result.freed_bytes + pending;
        record["deleted_files"] = result.deleted_files;
        record["deleted_folders"] = result.deleted_folders;
        record["elapsed_seconds"] = seconds;
        record["overall_percent"] = overall;
        // Assumes the rest goes at the pace so far: 30 seconds at 37.5 percent leaves 30 * 62.5 /
        // 37.5 = 50 seconds. At zero percent there is no pace to judge by, and the division is
        // avoided.
        record["eta_seconds"] = overall > 0.0 ? seconds * (100.0 - overall) / overall : 0.0;
        record["status"] = QStringLiteral("Cleaning %1").arg(label).toStdString();
        _callback(record);
    }

    // The elapsed time and the total line go into the result with or without a callback.
    void finish()
    {
        result.elapsed_seconds = elapsed();
        result.report_lines.append(QStringLiteral("Total recovered: %1 in %2s")
                                       .arg(size_text(result.freed_bytes))
                                       .arg(result.elapsed_seconds, 0, 'f', 1));
        if (!_callback)
            return;
        ProgressRecord record;
        record["status"] = "Completed";
        record["overall_percent"] = 100.0;
        record["freed"] = result.freed_bytes;
        record["deleted_files"] = result.deleted_files;
        record["deleted_folders"] = result.deleted_folders;
        record["elapsed_seconds"] = result.elapsed_seconds;
        record["eta_seconds"] = 0.0;
        _callback(record);
    }

    CleanResult result;

private:
    int _target_count;
    // Held by reference, so the callback must outlive the run.
    const SystemCleanerService::ProgressCallback& _callback;
    QElapsedTimer _clock;
};

} // namespace

SystemCleanerService::SystemCleanerService(QStringList program_folders) : _program_folders(std::move(program_folders))
{
}

QVector<CleanTarget> SystemCleanerService::get_targets(bool include_browser) const
{
    return platform::cleaner_targets(include_browser);
}

// Returns the reason not to clean a folder, or an empty string. The paths are compared as text, so
// all of them must already have gone through the same resolving. A target's own path is normally
// among the others, which does no harm because a folder does not hold itself.
QString SystemCleanerService::refusal(const QString& real_path, const QString& home, const QStringList& other_targets)
{
    if (real_path == QLatin1String("/"))
        return QStringLiteral("%1 is the root folder: not cleaned").arg(real_path);
    if (real_path == home)
        return QStringLiteral("%1 is the home folder: not cleaned").arg(real_path);
    if (holds(real_path, home))
        return QStringLiteral("%1 holds the home folder: not cleaned").arg(real_path);
    for (const QString& other : other_targets) {
        if (holds(real_path, other))
            return QStringLiteral("%1 holds another target, %2: not cleaned").arg(real_path, other);
    }
    return {};
}

// Returns a clause that the caller builds into a sentence, such as "holds the Music folder (...)",
// or an empty string when no kept folder is concerned. Each relation gets its own pass over the
// whole list, so a closer relation to a late entry still wins over a looser one to an early entry.
QString SystemCleanerService::placement(const QString& folder, const QVector<KeptFolder>& kept)
{
    const auto named = [](const KeptFolder& entry) {
        return QStringLiteral("%1 (%2)").arg(entry.name, QDir::toNativeSeparators(entry.path));
    };
    // The closest relation names the folder best: being one beats holding one, which
    // beats lying inside one.
    for (const KeptFolder& entry : kept) {
        if (folder == entry.path)
            return QStringLiteral("is %1").arg(named(entry));
    }
    for (const KeptFolder& entry : kept) {
        if (holds(folder, entry.path))
            return QStringLiteral("holds %1").arg(named(entry));
    }
    for (const KeptFolder& entry : kept) {
        // Lying inside the home folder is normal for a target, so the entry flagged
        // may_hold_targets is passed over here. It still counts in the two checks above.
        if (!entry.may_hold_targets && holds(entry.path, folder))
            return QStringLiteral("lies inside %1").arg(named(entry));
    }
    return {};
}

QVector<SystemCleanerService::KeptFolder> SystemCleanerService::kept_folders() const
{
    const QString home = real_or_clean(QDir::homePath());
    QVector<KeptFolder> kept{{home, QStringLiteral("the home folder"), true}};
    for (const QString& folder : _program_folders)
        kept.append({real_or_clean(folder), QStringLiteral("a folder of this program"), false});
    const std::pair<QStandardPaths::StandardLocation, const char*> user_folders[] = {
        {QStandardPaths::DocumentsLocation, "the Documents folder"},
        {QStandardPaths::PicturesLocation, "the Pictures folder"},
        {QStandardPaths::MusicLocation, "the Music folder"},
        {QStandardPaths::MoviesLocation, "the Videos folder"},
        {QStandardPaths::DownloadLocation, "the Downloads folder"},
        {QStandardPaths::DesktopLocation, "the Desktop folder"},
    };
    for (const auto& [location, name] : user_folders) {
        // A user folder that is not set up may be the home itself, which targets lie in.
        const QString path = QStandardPaths::writableLocation(location);
        // Keeping the home folder under a second name, without the flag, would refuse every target
        // that lies inside it.
        if (!path.isEmpty() && real_or_clean(path) != home)
            kept.append({real_or_clean(path), QString::fromLatin1(name), false});
    }
    return kept;
}

QString SystemCleanerService::placement_refusal(const CleanTarget& target, const QString& real_path,
                                                const QVector<KeptFolder>& kept) const
{
    // The folder the variable names is checked against all kept folders, the home included, even
    // when the target itself is missing or is the recycle bin. A variable pointing at the home
    // folder therefore rules out the target built on it.
    if (!target.variable.isEmpty()) {
        const QString named = real_or_clean(target.variable_folder);
        const QString where = placement(named, kept);
        if (!where.isEmpty())
            return QStringLiteral("%1 names %2, which %3: not cleaned")
                .arg(target.variable, QDir::toNativeSeparators(named), where);
    }
    // Empty for the recycle bin and for a target that does not exist, which leaves no folder to
    // place.
    if (real_path.isEmpty())
        return {};
    QVector<KeptFolder> below_home = kept;
    // The home folder is dropped because open_target has already tested the real path against it
    // through refusal.
    below_home.erase(std::remove_if(below_home.begin(), below_home.end(),
                                    [](const KeptFolder& entry) { return entry.may_hold_targets; }),
                     below_home.end());
    const QString where = placement(real_path, below_home);
    if (!where.isEmpty())
        return QStringLiteral("%1 %2: not cleaned").arg(QDir::toNativeSeparators(real_path), where);
    return {};
}

QStringList SystemCleanerService::guarded_paths(const QVector<CleanTarget>& targets) const
{
    QStringList paths;
    // Takes in the platform's own targets, browser ones included, as well as the caller's list
    // with its disabled entries. An enabled folder that holds a disabled target is thus refused
    // rather than cleaned along with it.
    for (const QVector<CleanTarget>& list : {get_targets(true), targets}) {
        for (const CleanTarget& target : list) {
            if (!is_recycle_bin(target) && !target.path.isEmpty())
                paths.append(real_or_clean(target.path));
        }
    }
    paths.removeDuplicates();
    return paths;
}

// Gives null for the recycle bin and an opened root for any other target, and throws UserError
// with the reason when the target is refused. Callers must test for the recycle bin before using
// the pointer.
std::unique_ptr<platform::CleanRoot> SystemCleanerService::open_target(const CleanTarget& target,
                                                                       const QStringList& guarded,
                                                                       const QVector<KeptFolder>& kept) const
{
    if (is_recycle_bin(target)) {
        const QString why = placement_refusal(target, {}, kept);
        if (!why.isEmpty())
            throw UserError(why);
        return {};
    }
    auto root = std::make_unique<platform::CleanRoot>(target.path, target.filter);
    // A missing folder has no real path, so the checks on its place are skipped, but the one on
    // its variable still runs.
    const QString real_path = root->exists() ? root->real_path() : QString();
    QString why = real_path.isEmpty() ? QString() : refusal(real_path, real_or_clean(QDir::homePath()), guarded);
    if (why.isEmpty())
        why = placement_refusal(target, real_path, kept);
    if (!why.isEmpty())
        throw UserError(why);
    return root;
}

CleanPreview SystemCleanerService::preview(const QVector<CleanTarget>& targets) const
{
    const QStringList guarded = guarded_paths(targets);
    const QVector<KeptFolder> kept = kept_folders();
    CleanPreview preview;
    for (const CleanTarget& target : enabled_only(targets)) {
        std::int64_t bytes = 0;
        try {
            const std::unique_ptr<platform::CleanRoot> root = open_target(target, guarded, kept);
            if (is_recycle_bin(target)) {
                const platform::RecycleBinContents bin = platform::recycle_bin_contents();
                bytes = bin.bytes;
                preview.files_count += bin.files;
                preview.folders_count += bin.folders;
            } else {
                const platform::CleanTally tally = root->measure(target.parts);
                bytes = tally.bytes;
                preview.files_count += tally.files;
                preview.folders_count += tally.folders;
            }
        } catch (const std::exception& error) {
            preview.errors.append(target.label + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        // A refused or failed target is still listed, with zero bytes, next to its message in the
        // errors.
        preview.targets.append({target.label, bytes});
        preview.total_size += bytes;
    }
    return preview;
}

CleanResult SystemCleanerService::clean(const QVector<CleanTarget>& targets, const ProgressCallback& progress_callback,
                                        const CancelCheck& cancel_check) const
{
    // Worked out once, before anything is removed, so every target is judged against the same
    // picture of the disk.
    const QStringList guarded = guarded_paths(targets);
    const QVector<KeptFolder> kept = kept_folders();
    const QVector<CleanTarget> enabled = enabled_only(targets);
    CleanRun run(static_cast<int>(enabled.size()), progress_callback);
    // Refers to the result inside the run, so totals added below show up in the next progress
    // record.
    CleanResult& result = run.result;
    for (int position = 0; position < enabled.size(); ++position) {
        if (cancel_check && cancel_check())
            break;
        const CleanTarget& target = enabled.at(position);
        try {
            const std::unique_ptr<platform::CleanRoot> root = open_target(target, guarded, kept);
            if (is_recycle_bin(target)) {
                const platform::RecycleBinContents before = platform::recycle_bin_contents();
                // The bin is emptied in a single call with no steps to follow, so its whole share
                // and the bytes it held are reported up front. They are passed as pending because
                // the totals change only after emptying, and then by what was really freed.
                run.report(position, target.label, QStringLiteral("Recycle Bin"), QString(), 100.0, before.bytes);
                const platform::RecycleBinContents emptied =
                    before.holds_anything ? platform::empty_recycle_bin() : platform::RecycleBinContents{};
                result.freed_bytes += emptied.bytes;
                result.deleted_files += emptied.files;
                result.deleted_folders += emptied.folders;
                result.report_lines.append(target.label + QStringLiteral(": ") + size_text(emptied.bytes));
                continue;
            }
            QElapsedTimer since_report;
            since_report.start();
            const auto step = [&](const platform::CleanStep& entry) {
                // The time limit applies only while entries remain; when done equals total, the
                // record goes out at once.
                if (entry.done < entry.total && since_report.nsecsElapsed() < STEP_REPORT_INTERVAL_NS)
                    return;
                since_report.restart();
                // The lower bound of 1 keeps an empty target from dividing by zero. Three entries
                // done of twelve give a share of 25.
                const double share = static_cast<double>(entry.done)
                                     / static_cast<double>(std::max<std::int64_t>(entry.total, 1)) * 100.0;
                // No bytes are pending here: the amount shown as freed covers finished targets and
                // grows once this one returns its tally.
                run.report(position, target.label, entry.folder(), entry.name(), share, 0);
            };
            // The cancel check goes along so that a long target can stop partway. The tally that
            // comes back is added and reported in the same way, and the loop then asks about
            // cancelling again before the next target.
            const platform::CleanTally removed = root->clean(target.parts, step, cancel_check);
            result.freed_bytes += removed.bytes;
            result.deleted_files += removed.files;
            result.deleted_folders += removed.folders;
            result.report_lines.append(QStringLiteral("%1: %2 (%3 files, %4 folders)")
                                           .arg(target.label, size_text(removed.bytes))
                                           .arg(removed.files)
                                           .arg(removed.folders));
            for (const platform::LeftBehind& left : removed.left_behind) {
                result.errors.append(QStringLiteral("%1: %2 was not removed: %3")
                                         .arg(target.label, QDir::toNativeSeparators(left.path), left.reason));
            }
            // The tally lists left-behind entries by name and gives the others only as a number,
            // which becomes one closing line for the target.
            if (removed.left_behind_unlisted > 0) {
                result.errors.append(QStringLiteral("%1: %2 more entries were not removed")
                                         .arg(target.label)
                                         .arg(removed.left_behind_unlisted));
            }
        } catch (const std::exception& error) {
            // Covers refusals from open_target as well as failures while cleaning. Totals from
            // earlier targets stand, and the next target still gets its turn.
            result.errors.append(target.label + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
    run.finish();
    return result;
}

} // namespace korvane
