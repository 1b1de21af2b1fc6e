// The cleaner's targets on Windows: the system's temporary and cache folders, three
// browsers' caches and the recycle bin, which PowerShell measures and empties. Built only
// for Windows.
#include "infrastructure/platform/system_cleaning.h"

#include "infrastructure/process/child_process.h"

#include <QDir>

#include <chrono>

namespace korvane::platform {
namespace {

// Prints the bin's item count and total size, separated by a space.
const QString SIZE_COMMAND =
    QStringLiteral("$items = @((New-Object -ComObject Shell.Application).NameSpace(0x0a).Items()); "
                   "\"$($items.Count) $(($items | Measure-Object -Property Size -Sum).Sum)\"");
const QString EMPTY_COMMAND = QStringLiteral("Clear-RecycleBin -Force -ErrorAction SilentlyContinue");
constexpr std::chrono::seconds SIZE_TIME_LIMIT{30};
constexpr std::chrono::seconds EMPTY_TIME_LIMIT{60};

ProcessResult run_powershell(const QString& command, std::chrono::seconds limit)
{
    ProcessRequest request;
    request.program = QStringLiteral("powershell");
    request.arguments = QStringList{QStringLiteral("-Command"), command};
    request.timeout = limit;
    return run_process(request);
}

void add(QVector<CleanTarget>& targets, const char* key, const char* label, const QString& path)
{
    if (path.isEmpty())
        return;
    CleanTarget target;
    target.key = QString::fromLatin1(key);
    target.label = QString::fromLatin1(label);
    target.path = path;
    targets.append(target);
}

// A target below the folder an environment variable names, joined with a backslash as
// Windows writes it; none when the variable is unset or empty.
void add_under(QVector<CleanTarget>& targets, const char* key, const char* label, const char* variable,
               const char* relative)
{
    const QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        return;
    add(targets, key, label, relative[0] == '\0' ? base : base + QLatin1Char('\\') + QString::fromLatin1(relative));
    targets.last().variable = QString::fromLatin1(variable);
    targets.last().variable_folder = base;
}

} // namespace

QVector<CleanTarget> cleaner_targets(bool include_browser)
{
    QString program_data = qEnvironmentVariable("PROGRAMDATA");
    if (program_data.isEmpty())
        program_data = QStringLiteral("C:\\ProgramData");
    QVector<CleanTarget> targets;
    add_under(targets, "temp", "%TEMP%", "TEMP", "");
    add(targets, "windows_temp", "Windows Temp", QStringLiteral("C:\\Windows\\Temp"));
    add(targets, "prefetch", "Prefetch", QStringLiteral("C:\\Windows\\Prefetch"));
    add_under(targets, "recent", "Recent", "APPDATA", "Microsoft\\Windows\\Recent");
    add_under(targets, "thumbnail", "Thumbnail Cache", "LOCALAPPDATA", "Microsoft\\Windows\\Explorer");
    add_under(targets, "shader", "DirectX Shader Cache", "LOCALAPPDATA", "D3DSCache");
    add_under(targets, "crash", "Crash Dumps", "LOCALAPPDATA", "CrashDumps");
    add_under(targets, "wer", "Windows Error Reports", "LOCALAPPDATA", "Microsoft\\Windows\\WER");
    add(targets, "delivery", "Delivery Optimization Cache",
        program_data + QStringLiteral("\\Microsoft\\Windows\\DeliveryOptimization\\Cache"));
    add(targets, "recycle", "Recycle Bin", RECYCLE_BIN_MARKER);
    if (include_browser) {
        add_under(targets, "chrome", "Chrome Cache", "LOCALAPPDATA", "Google\\Chrome\\User Data\\Default\\Cache");
        add_under(targets, "edge", "Edge Cache", "LOCALAPPDATA", "Microsoft\\Edge\\User Data\\Default\\Cache");
        add_under(targets, "firefox", "Firefox Cache", "LOCALAPPDATA", "Mozilla\\Firefox\\Profiles");
    }
    return targets;
}

// Empty output, a failure to start, a time-out or output that is not two whole numbers
// all read as an empty bin.
RecycleBinContents recycle_bin_contents()
{
    const ProcessResult result = run_powershell(SIZE_COMMAND, SIZE_TIME_LIMIT);
    if (!result.finished())
        return {};
    const QStringList numbers =
        QString::fromLocal8Bit(result.standard_output).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool whole_count = false;
    bool whole_size = numbers.size() == 2;
    const qint64 items = numbers.value(0).toLongLong(&whole_count);
    const qint64 bytes = whole_size ? numbers.value(1).toLongLong(&whole_size) : 0;
    if (!whole_count || items <= 0)
        return {};
    return {whole_size ? bytes : 0, items, 0, true};
}

// The shell does not say what it removed: what left the bin is its size before less its
// size after. A failure or time-out leaves the bin as it was.
RecycleBinContents empty_recycle_bin()
{
    const RecycleBinContents before = recycle_bin_contents();
    if (!before.holds_anything)
        return {};
    run_powershell(EMPTY_COMMAND, EMPTY_TIME_LIMIT);
    const RecycleBinContents after = recycle_bin_contents();
    const std::int64_t removed = before.files > after.files ? before.files - after.files : 0;
    return {before.bytes > after.bytes ? before.bytes - after.bytes : 0, removed, 0, removed > 0};
}

} // namespace korvane::platform
