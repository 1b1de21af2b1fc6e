#include "infrastructure/platform/win32/process_tree.h"

#include <algorithm>
#include <cstddef>

namespace korvane::win32 {
namespace {

// How long end() waits for the child to be gone; the kill itself is immediate, this only
// covers the system's bookkeeping.
constexpr DWORD END_WAIT_MS = 10000;
// Pause looks again for processes started while it was suspending the others; a tree
// does not grow this many generations in that moment.
constexpr int SUSPEND_ROUNDS = 4;

using ProcessCall = LONG(NTAPI*)(HANDLE);

// Win32 has no call that stops a whole process; ntdll's NtSuspendProcess and
// NtResumeProcess do exactly that, with a count like SuspendThread's, and have been there
// since Windows XP.
ProcessCall ntdll_call(const char* name)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return nullptr;
    // Through void(*)(), the one function type that converts to any other without a warning.
    return reinterpret_cast<ProcessCall>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)));
}

} // namespace

ProcessTree::ProcessTree() : _job(CreateJobObjectW(nullptr, nullptr))
{
    // Should this program die, its children die with it rather than run on unseen.
    if (_job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(_job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
}

ProcessTree::~ProcessTree() { resume(); }

void ProcessTree::adopt(HANDLE child)
{
    _child = child;
    _in_job = _job.valid() && AssignProcessToJobObject(_job.get(), child);
}

void ProcessTree::end()
{
    if (_in_job)
        TerminateJobObject(_job.get(), 1);
    else if (_child != nullptr)
        TerminateProcess(_child, 1);
    // A suspended process ends as well; its count no longer matters.
    _suspended.clear();
    if (_child != nullptr)
        WaitForSingleObject(_child, END_WAIT_MS);
}

std::vector<DWORD> ProcessTree::process_ids() const
{
    if (!_in_job)
        return {GetProcessId(_child)};
    // The list has a fixed header and room for as many ids as we make; grow until the
    // whole tree fits.
    std::size_t room = 64;
    for (;;) {
        const std::size_t bytes = sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR);
        std::vector<ULONG_PTR> storage(bytes / sizeof(ULONG_PTR) + 1);
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(storage.data());
        if (!QueryInformationJobObject(_job.get(), JobObjectBasicProcessIdList, list,
                                       static_cast<DWORD>(storage.size() * sizeof(ULONG_PTR)), nullptr)
            && GetLastError() != ERROR_MORE_DATA)
            return {GetProcessId(_child)};
        if (list->NumberOfAssignedProcesses <= list->NumberOfProcessIdsInList) {
            std::vector<DWORD> ids;
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
                ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
            return ids;
        }
        room = list->NumberOfAssignedProcesses + 16;
    }
}

void ProcessTree::suspend()
{
    static const ProcessCall suspend_process = ntdll_call("NtSuspendProcess");
    if (suspend_process == nullptr || _child == nullptr)
        return;
    std::vector<DWORD> done;
    for (int round = 0; round < SUSPEND_ROUNDS; ++round) {
        bool found_new = false;
        for (const DWORD id : process_ids()) {
            if (std::find(done.begin(), done.end(), id) != done.end())
                continue;
            done.push_back(id);
            found_new = true;
            UniqueHandle process(OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, id));
            if (process.valid() && suspend_process(process.get()) >= 0)
                _suspended.push_back(std::move(process));
        }
        if (!found_new)
            break;
    }
}

void ProcessTree::resume()
{
    static const ProcessCall resume_process = ntdll_call("NtResumeProcess");
    if (resume_process != nullptr) {
        for (const UniqueHandle& process : _suspended)
            resume_process(process.get());
    }
    _suspended.clear();
}

} // namespace korvane::win32
