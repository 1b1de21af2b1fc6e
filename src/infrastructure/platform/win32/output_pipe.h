#pragma once

#include "infrastructure/platform/win32/unique_handle.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <array>
#include <string>

namespace korvane::win32 {

// One output stream of a child: a pipe whose far end the child inherits and whose near
// end we read with overlapped I/O, so that one thread can wait on both streams, the
// clock and the callbacks at once without either pipe filling up and stalling the child.
class OutputPipe final {
public:
    OutputPipe();
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Makes the pipe; `child_end` receives the inheritable write end for the child.
    bool open(UniqueHandle& child_end);
    // Starts the next read; afterwards either event() is signalled or the pipe is closed.
    void start_read();
    // Collects the finished read into `chunk` (replacing its content); false once every
    // writer has closed its end.
    bool finish_read(std::string& chunk);
    bool is_open() const { return _open; }
    HANDLE event() const { return _event.get(); }

private:
    void cancel_pending();

    UniqueHandle _pipe;
    UniqueHandle _event;
    OVERLAPPED _overlapped{};
    std::array<char, 65536> _buffer{};
    bool _open = false;
    bool _pending = false;
};

} // namespace korvane::win32
