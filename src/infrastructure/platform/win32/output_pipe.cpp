#include "infrastructure/platform/win32/output_pipe.h"

#include <atomic>
#include <string>

namespace korvane::win32 {
namespace {

// Anonymous pipes cannot do overlapped I/O, so each pipe is a named one with a name no
// other pipe has: this process, and a counter shared by every thread.
std::wstring unique_pipe_name()
{
    static std::atomic<unsigned long> counter{0};
    return L"\\\\.\\pipe\\korvane-child-output-" + std::to_wstring(GetCurrentProcessId()) + L"-"
           + std::to_wstring(++counter);
}

} // namespace

OutputPipe::OutputPipe() : _event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

OutputPipe::~OutputPipe() { cancel_pending(); }

bool OutputPipe::open(UniqueHandle& child_end)
{
    if (!_event.valid())
        return false;
    const std::wstring name = unique_pipe_name();
    // Inbound only, one instance, and no remote clients: nobody but our child writes here.
    _pipe.reset(CreateNamedPipeW(name.c_str(),
                                 PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                 static_cast<DWORD>(_buffer.size()), 0, nullptr));
    if (!_pipe.valid())
        return false;
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof(inheritable);
    inheritable.bInheritHandle = TRUE;
    child_end.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!child_end.valid())
        return false;
    // The client is already there, so the connection completes at once and says so.
    OVERLAPPED connection{};
    connection.hEvent = _event.get();
    _open = ConnectNamedPipe(_pipe.get(), &connection) || GetLastError() == ERROR_PIPE_CONNECTED;
    return _open;
}

void OutputPipe::start_read()
{
    if (!_open || _pending)
        return;
    ResetEvent(_event.get());
    _overlapped = OVERLAPPED{};
    _overlapped.hEvent = _event.get();
    // Completed at once or queued, the read signals the event either way.
    if (ReadFile(_pipe.get(), _buffer.data(), static_cast<DWORD>(_buffer.size()), nullptr, &_overlapped)
        || GetLastError() == ERROR_IO_PENDING) {
        _pending = true;
        return;
    }
    // ERROR_BROKEN_PIPE: every writer is gone. Any other failure ends the stream too,
    // since nothing more could be read from it.
    _open = false;
}

bool OutputPipe::finish_read(std::string& chunk)
{
    chunk.clear();
    if (!_pending)
        return _open;
    _pending = false;
    DWORD count = 0;
    if (!GetOverlappedResult(_pipe.get(), &_overlapped, &count, FALSE)) {
        _open = false;
        return false;
    }
    chunk.assign(_buffer.data(), count);
    return true;
}

void OutputPipe::cancel_pending()
{
    // The system writes into our buffer and OVERLAPPED until the read is over, so it must
    // be over before either goes away.
    if (!_pending)
        return;
    CancelIoEx(_pipe.get(), &_overlapped);
    DWORD count = 0;
    GetOverlappedResult(_pipe.get(), &_overlapped, &count, TRUE);
    _pending = false;
}

} // namespace korvane::win32
