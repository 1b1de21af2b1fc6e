// The cleaner's targets on Linux and other freedesktop systems: the folders the user's
// own programs keep as caches under the XDG cache folder, the user's old temporary files,
// the user's crash reports and the home trash.
#include "infrastructure/platform/system_cleaning.h"

#include "infrastructure/platform/clean_root.h"

#include <QDir>
#include <QFileInfo>

namespace korvane::platform {
namespace {

// A folder the targets are built on: the one an environment variable names, or the
// default when it names none.
struct BaseFolder {
    QString path;
    // Empty when the default is used.
    QString variable;
};

// A variable counts only when it holds an absolute path; otherwise its default does.
BaseFolder base_folder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {fallback, {}};
    return {QDir::cleanPath(value), QString::fromLatin1(variable)};
}

BaseFolder cache_home() { return base_folder("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache")); }

BaseFolder data_home() { return base_folder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")); }

QString trash_folder() { return data_home().path + QStringLiteral("/Trash"); }

CleanTarget target(const char* key, const char* label, const BaseFolder& base, const QString& relative,
                   CleanFilter filter = CleanFilter::EVERYTHING, QStringList parts = {})
{
    CleanTarget made;
    made.key = QString::fromLatin1(key);
    made.label = QString::fromLatin1(label);
    made.path = relative.isEmpty() ? base.path : base.path + QLatin1Char('/') + relative;
    made.parts = std::move(parts);
    made.filter = filter;
    if (!base.variable.isEmpty()) {
        made.variable = base.variable;
        made.variable_folder = base.path;
    }
    return made;
}

// Chromium and the browsers built on it keep each profile's caches in a folder of their
// own under the cache home; the profile itself (bookmarks, passwords, history) lives under
// the configuration folder, which no target reaches.
const QStringList CHROMIUM_CACHE_PARTS = {QStringLiteral("*/Cache"), QStringLiteral("*/Code Cache"),
                                          QStringLiteral("*/GPUCache")};
const QStringList FIREFOX_CACHE_PARTS = {QStringLiteral("*/cache2"), QStringLiteral("*/startupCache"),
                                         QStringLiteral("*/thumbnails"), QStringLiteral("*/OfflineCache")};

} // namespace

QVector<CleanTarget> cleaner_targets(bool include_browser)
{
    const BaseFolder cache = cache_home();
    CleanTarget trash = target("recycle", "Trash", data_home(), {});
    trash.path = RECYCLE_BIN_MARKER;
    QVector<CleanTarget> targets{
        target("temp", "Temporary Files", base_folder("TMPDIR", QStringLiteral("/tmp")), {},
               CleanFilter::OWNED_AND_IDLE),
        target("thumbnail", "Thumbnail Cache", cache, QStringLiteral("thumbnails")),
        target("crash", "Crash Reports", {QStringLiteral("/var/crash"), {}}, {}, CleanFilter::OWNED_BY_USER),
        trash,
    };
    if (!include_browser)
        return targets;
    const QVector<CleanTarget> browsers{
        target("chrome", "Chrome Cache", cache, QStringLiteral("google-chrome"), CleanFilter::EVERYTHING,
               CHROMIUM_CACHE_PARTS),
        target("chromium", "Chromium Cache", cache, QStringLiteral("chromium"), CleanFilter::EVERYTHING,
               CHROMIUM_CACHE_PARTS),
        target("edge", "Edge Cache", cache, QStringLiteral("microsoft-edge"), CleanFilter::EVERYTHING,
               CHROMIUM_CACHE_PARTS),
        target("firefox", "Firefox Cache", cache, QStringLiteral("mozilla/firefox"), CleanFilter::EVERYTHING,
               FIREFOX_CACHE_PARTS),
    };
    for (const CleanTarget& browser : browsers) {
        if (QFileInfo(browser.path).isDir())
            targets.append(browser);
    }
    return targets;
}

// The home trash keeps each item in files/ and its record in info/; only files/ counts
// towards its size.
RecycleBinContents recycle_bin_contents()
{
    const CleanRoot trash(trash_folder(), CleanFilter::EVERYTHING);
    const CleanTally tally = trash.measure({QStringLiteral("files")});
    return {tally.bytes, tally.files, tally.folders, tally.files + tally.folders > 0};
}

RecycleBinContents empty_recycle_bin()
{
    const QString folder = trash_folder();
    CleanRoot trash(folder, CleanFilter::EVERYTHING);
    const CleanTally removed = trash.clean({QStringLiteral("files")}, {}, {});
    // A record whose item stayed would leave that item invisible in every file manager,
    // so the records go only once every item has.
    if (QDir(folder + QStringLiteral("/files"))
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        trash.clean({QStringLiteral("info")}, {}, {});
    return {removed.bytes, removed.files, removed.folders, removed.files + removed.folders > 0};
}

} // namespace korvane::platform
