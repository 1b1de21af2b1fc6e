// POSIX side of the child-process helper: posix_spawn into a new process group, both
// output pipes drained with poll() so that neither can fill and stall the child.
#include "infrastructure/process/child_process.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// How often the cancel and pause callbacks are looked at while the child is quiet.
constexpr int POLL_INTERVAL_MS = 50;

// How much nicer than the caller a background child runs: the window's thread wins a core
// from it at once, while the child still takes every core nothing else wants. Relative,
// so that a program started with `nice` keeps its children below itself too.
constexpr int BACKGROUND_NICENESS = 10;
constexpr int NICEST = 19;

class Fd final {
public:
    Fd() = default;
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }
    void reset(int fd = -1)
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
    }

private:
    int _fd = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end)
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

QString resolve_program(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    return find_on_path(program);
}

void split_lines(QByteArray& pending, const QByteArray& chunk, const std::function<void(const QByteArray&)>& sink)
{
    pending.append(chunk);
    int start = 0;
    for (int newline = pending.indexOf('\n'); newline >= 0; newline = pending.indexOf('\n', start)) {
        QByteArray line = pending.mid(start, newline - start);
        if (line.endsWith('\r'))
            line.chop(1);
        sink(line);
        start = newline + 1;
    }
    pending.remove(0, start);
}

} // namespace

QString find_on_path(const QString& name) { return QStandardPaths::findExecutable(name); }

ProcessResult run_process(const ProcessRequest& request)
{
    ProcessResult result;
    const QString program = resolve_program(request.program);
    if (program.isEmpty() || !QFileInfo(program).isFile()) {
        result.error_text = QStringLiteral("Program not found: ") + request.program;
        return result;
    }

    Fd out_read, out_write, err_read, err_write;
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
        result.error_text = QString::fromStdString(std::generic_category().message(errno));
        return result;
    }

    std::vector<QByteArray> argument_storage;
    argument_storage.reserve(static_cast<std::size_t>(request.arguments.size()) + 1);
    argument_storage.push_back(QFile::encodeName(program));
    for (const QString& argument : request.arguments)
        argument_storage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    argv.reserve(argument_storage.size() + 1);
    for (QByteArray& argument : argument_storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGINT);
    sigaddset(&default_signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);

    pid_t pid = -1;
    const int spawn_error = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    out_write.reset();
    err_write.reset();
    if (spawn_error != 0) {
        result.error_text = QString::fromStdString(std::generic_category().message(spawn_error));
        return result;
    }
    // At once, long before it starts children of its own, which inherit its priority. A
    // child left at normal priority still runs, so a refusal changes nothing else.
    if (request.background) {
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), std::min(own + BACKGROUND_NICENESS, NICEST));
    }

    const auto started = Clock::now();
    const bool has_deadline = request.timeout.count() > 0;
    const auto deadline = started + request.timeout;
    bool paused = false;
    bool out_open = true;
    bool err_open = true;
    QByteArray pending_line;
    std::array<char, 65536> buffer{};

    auto end_tree = [&](ProcessResult::Outcome outcome) {
        ::kill(-pid, SIGKILL);
        ::kill(-pid, SIGCONT);
        result.outcome = outcome;
    };

    bool ended_early = false;
    while (out_open || err_open) {
        if (request.cancel_requested && request.cancel_requested()) {
            end_tree(ProcessResult::Outcome::CANCELLED);
            ended_early = true;
            break;
        }
        if (request.pause_requested) {
            const bool want_pause = request.pause_requested();
            if (want_pause != paused) {
                ::kill(-pid, want_pause ? SIGSTOP : SIGCONT);
                paused = want_pause;
            }
        }
        int wait_ms = POLL_INTERVAL_MS;
        if (has_deadline && !paused) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                end_tree(ProcessResult::Outcome::TIMED_OUT);
                ended_early = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(wait_ms, left.count()));
        }
        std::array<pollfd, 2> fds{
            {{out_open ? out_read.get() : -1, POLLIN, 0}, {err_open ? err_read.get() : -1, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds.at(i).fd < 0 || (fds.at(i).revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t count = ::read(fds.at(i).fd, buffer.data(), buffer.size());
            if (count <= 0) {
                if (count < 0 && errno == EINTR)
                    continue;
                (i == 0 ? out_open : err_open) = false;
                continue;
            }
            const QByteArray chunk(buffer.data(), static_cast<int>(count));
            if (i == 0) {
                // Streamed output is handed over and forgotten: an hour of progress lines
                // must not pile up in memory.
                if (request.on_stdout_line)
                    split_lines(pending_line, chunk, request.on_stdout_line);
                else
                    result.standard_output.append(chunk);
            } else {
                result.standard_error.append(chunk);
            }
        }
    }
    if (!ended_early && request.on_stdout_line && !pending_line.isEmpty())
        request.on_stdout_line(pending_line);

    // The output pipes can close before the child exits (it may close them itself), so
    // the deadline and the cancel flag still hold while we wait for its status.
    int status = 0;
    while (true) {
        const pid_t reaped = ::waitpid(pid, &status, ended_early ? 0 : WNOHANG);
        if (reaped == pid)
            break;
        if (reaped < 0 && errno != EINTR)
            break;
        if (reaped == 0) {
            if (request.cancel_requested && request.cancel_requested()) {
                end_tree(ProcessResult::Outcome::CANCELLED);
                ended_early = true;
            } else if (has_deadline && Clock::now() >= deadline) {
                end_tree(ProcessResult::Outcome::TIMED_OUT);
                ended_early = true;
            } else {
                ::usleep(5000);
            }
        }
    }
    if (ended_early) {
        // Grandchildren that still hold the group are ended with it.
        ::kill(-pid, SIGKILL);
        return result;
    }
    result.outcome = ProcessResult::Outcome::FINISHED;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace korvane
