/*
 * Runs a candidate ffmpeg and ffprobe with -version, looks for the banner in what they print, and
 * remembers the verdict under the two paths. A remembered verdict counts only while both files
 * keep the same identity on disk, so a replaced executable is run again. The run test fills the
 * table, and the version lookup reads the captured text back without starting a process. One mutex
 * guards the table and is never held while a child process runs.
 */
#include "infrastructure/ffmpeg/ffmpeg_probe.h"

#include "infrastructure/process/child_process.h"

#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds RUN_TEST_TIMEOUT{10000};
// Long enough to cover one start-up or one download's repeated checks, short enough that
// a user who repairs or removes FFmpeg sees the change on the next action.
constexpr std::chrono::seconds ANSWER_LIFETIME{15};

// Compared as a whole: a difference in one field is enough to make a remembered answer stale.
struct FileIdentity {
    QString path;
    qint64 size = -1;
    qint64 mtime_ns = -1;
    qint64 ctime_ns = -1;
    quint64 inode = 0;

    bool operator==(const FileIdentity& other) const
    {
        return path == other.path && size == other.size && mtime_ns == other.mtime_ns && ctime_ns == other.ctime_ns
               && inode == other.inode;
    }
};

struct RememberedAnswer {
    FileIdentity ffmpeg;
    FileIdentity ffprobe;
    bool passed = false;
    // Kept so that remembered_version_output can return it later.
    QByteArray ffmpeg_output;
    Clock::time_point when;
};

struct BannerCheck {
    bool passed = false;
    QByteArray output;
};

// Every use of memory() must hold this lock, including the reads.
std::mutex memory_mutex;
QHash<QString, RememberedAnswer>& memory()
{
    static QHash<QString, RememberedAnswer> answers;
    return answers;
}

std::optional<FileIdentity> identify(const QString& path)
{
    // stat follows links, so the identity describes the file a link leads to; a folder or a
    // missing path gives no identity.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.path = path;
    identity.size = info.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    identity.mtime_ns = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.ctime_ns = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    identity.inode = info.st_ino;
    return identity;
}

BannerCheck check_banner(const QString& path, const QString& program_name)
{
    ProcessRequest request;
    request.program = path;
    request.arguments = QStringList{QStringLiteral("-version")};
    request.timeout = RUN_TEST_TIMEOUT;
    const ProcessResult result = run_process(request);
    if (!result.finished())
        return {};
    QByteArray output = result.standard_output + result.standard_error;
    // Judged before the output is moved into the result on the next line.
    const bool passed = has_version_banner(output, program_name);
    return {passed, std::move(output)};
}

bool still_valid(const RememberedAnswer& answer, const FileIdentity& ffmpeg, const FileIdentity& ffprobe)
{
    return answer.ffmpeg == ffmpeg && answer.ffprobe == ffprobe && Clock::now() - answer.when < ANSWER_LIFETIME;
}

} // namespace

bool has_version_banner(const QByteArray& output, const QString& program_name)
{
    const QString text = QString::fromUtf8(output);
    if (text.trimmed().isEmpty())
        return false;
    // Only the output is lower-cased, so program_name must already be lower case for a match.
    return text.toLower().contains(program_name + QStringLiteral(" version"));
}

bool pair_passes_run_test(const FfmpegPair& pair)
{
    const auto ffmpeg_identity = identify(pair.ffmpeg);
    const auto ffprobe_identity = identify(pair.ffprobe);
    // A missing file is not remembered, so a pair installed a moment later is tested at once.
    if (!ffmpeg_identity || !ffprobe_identity)
        return false;

    const QString key = pair.ffmpeg + QLatin1Char('\n') + pair.ffprobe;
    {
        const std::lock_guard<std::mutex> lock(memory_mutex);
        const auto found = memory().constFind(key);
        if (found != memory().constEnd() && still_valid(*found, *ffmpeg_identity, *ffprobe_identity))
            return found->passed;
    }

    auto ffprobe_check = std::async(std::launch::async, check_banner, pair.ffprobe, QStringLiteral("ffprobe"));
    BannerCheck ffmpeg_check = check_banner(pair.ffmpeg, QStringLiteral("ffmpeg"));
    // get() stands first, so the ffprobe run is waited for whatever the ffmpeg check found.
    const bool passed = ffprobe_check.get().passed && ffmpeg_check.passed;

    const std::lock_guard<std::mutex> lock(memory_mutex);
    // The identities were taken before the runs. A file swapped meanwhile no longer matches them,
    // and the next call tests again.
    memory().insert(key, RememberedAnswer{*ffmpeg_identity, *ffprobe_identity, passed, std::move(ffmpeg_check.output),
                                          Clock::now()});
    return passed;
}

std::optional<QByteArray> remembered_version_output(const QString& ffmpeg_path)
{
    const auto identity = identify(ffmpeg_path);
    if (!identity)
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(memory_mutex);
    // The table is keyed by pair, so every entry is searched for this ffmpeg, whichever ffprobe it
    // was tested with.
    for (const RememberedAnswer& answer : qAsConst(memory())) {
        if (answer.passed && answer.ffmpeg == *identity && Clock::now() - answer.when < ANSWER_LIFETIME)
            return answer.ffmpeg_output;
    }
    return std::nullopt;
}

void clear_run_test_memory()
{
    const std::lock_guard<std::mutex> lock(memory_mutex);
    memory().clear();
}

} // namespace korvane
