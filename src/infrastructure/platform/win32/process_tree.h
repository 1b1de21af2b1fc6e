#pragma once

#include "infrastructure/platform/win32/unique_handle.h"
#include "infrastructure/platform/win32/windows_api.h"

#include <vector>

namespace korvane::win32 {

// A child and every process it starts, held together in a job object: a cancel or a
// time-out ends them all, pause stops them all. When the job cannot take the child (a
// system that refuses nested jobs), the tree shrinks to the child alone.
class ProcessTree final {
public:
    ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;
    ~ProcessTree();

    // Takes in a child created suspended, before it could start anything of its own.
    void adopt(HANDLE child);
    // Ends every process of the tree and waits for the child to be gone.
    void end();
    void suspend();
    void resume();

private:
    std::vector<DWORD> process_ids() const;

    UniqueHandle _job;
    HANDLE _child = nullptr;
    bool _in_job = false;
    std::vector<UniqueHandle> _suspended;
};

} // namespace korvane::win32
