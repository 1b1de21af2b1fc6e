/*
 * Runs one child process from start to exit on the calling thread and gathers its output and exit
 * code. run_child settles the program and command line first, then opens one pipe per output
 * stream and has start_child create the child suspended, inheriting three handles and no others.
 * Once the child is handed to the process tree and resumed, a loop waits on both pipes at once and
 * checks cancel, pause and the deadline between waits. The loop ends when both pipes have closed
 * or the tree was ended, and only in the first case is the child's own exit waited for. The
 * callbacks run on this same thread, so a slow one holds up the reading.
 */
#include "infrastructure/platform/win32/process_runner.h"

#include "infrastructure/platform/win32/command_line.h"
#include "infrastructure/platform/win32/error_text.h"
#include "infrastructure/platform/win32/executable_search.h"
#include "infrastructure/platform/win32/output_pipe.h"
#include "infrastructure/platform/win32/process_tree.h"
#include "infrastructure/platform/win32/unique_handle.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <memory>

namespace korvane::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// How often the cancel and pause callbacks are looked at while the child is quiet.
constexpr DWORD POLL_INTERVAL_MS = 50;
// CreateProcessW's limit for the whole command line, its terminating null included.
constexpr std::size_t LONGEST_COMMAND_LINE = 32767;

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Compares the lowered ending, so "C:\Jobs\Run.BAT" counts as well; the size check keeps a name
// shorter than the suffix from wrapping the subtraction.
bool is_batch_file(const std::wstring& program)
{
    const std::wstring name = lower(program);
    const auto ends_with = [&](const std::wstring& suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return ends_with(L".bat") || ends_with(L".cmd");
}

// A separator or a colon anywhere marks a path, which is used as given: "bin\tool.exe" is returned
// unchanged, while "tool" goes through the search. run_child takes an empty answer as not found.
std::wstring resolve_program(const std::wstring& program)
{
    if (program.find_first_of(L"\\/:") != std::wstring::npos)
        return program;
    return find_executable(program);
}

// Hands each complete line to the sink and leaves the unfinished rest in `pending` for the next
// chunk. With "ab" pending and the chunk "c\r\nde", the sink gets "abc" and "de" stays. A "\r"
// that ends a chunk waits there too, so a line ending split between two reads is still stripped
// whole.
void split_lines(std::string& pending, const std::string& chunk, const std::function<void(const std::string&)>& sink)
{
    pending += chunk;
    std::size_t start = 0;
    for (std::size_t newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n', start)) {
        std::string line = pending.substr(start, newline - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        sink(line);
        start = newline + 1;
    }
    pending.erase(0, start);
}

// The attribute list that limits what the child inherits to the handles named in it, so
// that two children started at once from two threads never hold each other's pipes open.
class InheritedHandles final {
public:
    explicit InheritedHandles(std::array<HANDLE, 3> handles) : _handles(handles)
    {
        SIZE_T size = 0;
        // This first call is meant to fail: with no list to fill, it only reports the bytes
        // needed.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        _storage = std::make_unique<char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(_storage.get());
        if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            // Set only once the list is initialized, since the destructor must not delete one that
            // never was.
            _list = list;
            // The attribute keeps a pointer to the handles rather than a copy, so they live in a
            // member and this object must outlast the CreateProcessW call. The size is in bytes,
            // 24 for three 64-bit handles.
            _ready = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, _handles.data(),
                                               sizeof(_handles), nullptr, nullptr);
        }
    }
    ~InheritedHandles()
    {
        if (_list != nullptr)
            DeleteProcThreadAttributeList(_list);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Null unless both steps succeeded, which start_child treats as a failed start.
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return _ready ? _list : nullptr; }

private:
    std::array<HANDLE, 3> _handles;
    std::unique_ptr<char[]> _storage;
    LPPROC_THREAD_ATTRIBUTE_LIST _list = nullptr;
    bool _ready = false;
};

// Owns both handles of the new process; the thread's is kept because run_child needs it to resume
// the suspended child.
struct StartedChild {
    UniqueHandle process;
    UniqueHandle thread;
};

bool start_child(const std::wstring& program, std::wstring line, std::array<HANDLE, 3> standard_handles,
                 bool background, StartedChild& child, std::wstring& error)
{
    const InheritedHandles inherited(standard_handles);
    if (inherited.list() == nullptr) {
        error = error_text(GetLastError());
        return false;
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, as EXTENDED_STARTUPINFO_PRESENT requires; the attribute
    // list lies past the end of the plain one.
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = standard_handles[0];
    startup.StartupInfo.hStdOutput = standard_handles[1];
    startup.StartupInfo.hStdError = standard_handles[2];
    startup.lpAttributeList = inherited.list();
    PROCESS_INFORMATION info{};
    // Suspended, so that the job holds the child before it can start anything; no window,
    // so that a console program run from the window shows none.
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT
                        | (background ? BELOW_NORMAL_PRIORITY_CLASS : 0);
    // `line` is a copy because CreateProcessW may write into that buffer. Inheritance has to be
    // TRUE even with the handle list, which only narrows it and takes only inheritable handles.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &info)) {
        error = error_text(GetLastError());
        return false;
    }
    child.process.reset(info.hProcess);
    child.thread.reset(info.hThread);
    return true;
}

} // namespace

ChildResult run_child(const ChildRequest& request)
{
    // The outcome starts as FailedToStart, so the early returns below need to fill in only the
    // error text.
    ChildResult result;
    const std::wstring program = resolve_program(request.program);
    if (program.empty() || !is_existing_file(program)) {
        result.error_text = L"Program not found: " + request.program;
        return result;
    }
    if (is_batch_file(program)) {
        result.error_text = L"Batch files are not run, since cmd.exe would split their arguments again: " + program;
        return result;
    }
    const std::wstring line = command_line(program, request.arguments);
    // size() leaves out the terminating null: 32766 characters still fit, 32767 do not.
    if (line.size() >= LONGEST_COMMAND_LINE) {
        result.error_text = L"The command line is longer than Windows allows: " + program;
        return result;
    }

    OutputPipe out;
    OutputPipe err;
    UniqueHandle out_write;
    UniqueHandle err_write;
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;
    // A child that reads its standard input meets the end of the file at once instead of waiting
    // for input.
    const UniqueHandle nothing_to_read(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!out.open(out_write) || !err.open(err_write) || !nothing_to_read.valid()) {
        result.error_text = error_text(GetLastError());
        return result;
    }

    StartedChild child;
    // Declared after `child` so that it is destroyed first, while the process handle it borrows is
    // still open.
    ProcessTree tree;
    if (!start_child(program, line, {nothing_to_read.get(), out_write.get(), err_write.get()}, request.background,
                     child, result.error_text))
        return result;
    tree.adopt(child.process.get());
    ResumeThread(child.thread.get());
    // Only the child may hold the write ends now: the pipes close when it and its own
    // children are done.
    out_write.reset();
    err_write.reset();

    const bool has_deadline = request.timeout.count() > 0;
    const auto deadline = Clock::now() + request.timeout;
    bool paused = false;
    bool ended_early = false;
    std::string pending_line;
    std::string chunk;

    // Leaves exit_code at -1 and sets ended_early, which later tells this ending from pipes that
    // simply closed.
    const auto end_tree = [&](ChildResult::Outcome outcome) {
        tree.end();
        result.outcome = outcome;
        ended_early = true;
    };
    // True when the caller's wishes or the clock ended the tree.
    const auto check_wishes = [&]() {
        // Asked before the pause and the clock, so a paused child can still be cancelled, and a
        // cancel wins over a deadline that passes in the same round.
        if (request.cancel_requested && request.cancel_requested()) {
            end_tree(ChildResult::Outcome::Cancelled);
            return true;
        }
        if (request.pause_requested) {
            const bool want_pause = request.pause_requested();
            // Acts only on a change: suspensions are counted, so repeating one at every poll would
            // take as many resumes to undo.
            if (want_pause != paused) {
                if (want_pause)
                    tree.suspend();
                else
                    tree.resume();
                paused = want_pause;
            }
        }
        // A paused child makes no progress, so its time does not run out while paused.
        if (has_deadline && !paused && Clock::now() >= deadline) {
            end_tree(ChildResult::Outcome::TimedOut);
            return true;
        }
        return false;
    };
    const auto wait_ms = [&]() {
        if (!has_deadline || paused)
            return POLL_INTERVAL_MS;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Sleeps no longer than the deadline allows: 3000 ms left gives 50, 20 gives 20, and a
        // deadline already passed gives 0 rather than a negative number turned into a huge DWORD.
        return static_cast<DWORD>(std::clamp<long long>(left, 0, POLL_INTERVAL_MS));
    };

    out.start_read();
    err.start_read();
    while ((out.is_open() || err.is_open()) && !check_wishes()) {
        std::array<HANDLE, 2> events{};
        std::array<OutputPipe*, 2> pipes{};
        DWORD count = 0;
        for (OutputPipe* pipe : {&out, &err}) {
            if (pipe->is_open()) {
                // Open pipes are packed from index 0, so with standard output closed, standard
                // error is entry 0; `pipes` keeps the same order to map the index back.
                events.at(count) = pipe->event();
                pipes.at(count) = pipe;
                ++count;
            }
        }
        const DWORD woken = WaitForMultipleObjects(count, events.data(), FALSE, wait_ms());
        // A time-out returns 258, above any index here, and goes round again so that check_wishes
        // gets its turn.
        if (woken >= WAIT_OBJECT_0 + count)
            continue;
        OutputPipe* pipe = pipes.at(woken - WAIT_OBJECT_0);
        // False means this pipe has just closed, so the next round leaves it out of the wait.
        if (!pipe->finish_read(chunk))
            continue;
        if (pipe == &err) {
            result.standard_error += chunk;
        } else if (request.on_stdout_line) {
            // Streamed output is handed over and forgotten: an hour of progress lines must
            // not pile up in memory.
            split_lines(pending_line, chunk, request.on_stdout_line);
        } else {
            result.standard_output += chunk;
        }
        // The event is manual-reset and start_read is what resets it; without a new read it would
        // stay signalled and the loop would spin on empty chunks.
        pipe->start_read();
    }
    // What was read so far stays in the result, but an unfinished last line is not handed over.
    if (ended_early)
        return result;
    // Output that does not end in a newline leaves its last line here.
    if (request.on_stdout_line && !pending_line.empty())
        request.on_stdout_line(pending_line);

    // The child may close its outputs and still run, so the deadline and the cancel flag
    // hold while we wait for it to exit.
    while (WaitForSingleObject(child.process.get(), wait_ms()) == WAIT_TIMEOUT) {
        if (check_wishes())
            return result;
    }
    DWORD exit_code = 0;
    result.outcome = ChildResult::Outcome::Finished;
    // The unsigned code is reinterpreted as signed, so 0xC0000005 becomes -1073741819. A child
    // that exits with 0xFFFFFFFF also reads as -1, so the outcome, not this number, tells whether
    // it finished.
    result.exit_code = GetExitCodeProcess(child.process.get(), &exit_code) ? static_cast<int>(exit_code) : -1;
    return result;
}

} // namespace korvane::win32
