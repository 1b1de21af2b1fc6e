// Qt adapter over the Windows core's working-file claims.
#include "infrastructure/platform/working_file.h"

#include "infrastructure/platform/win32/working_file.h"

#include <QDir>

namespace korvane::platform {

WorkingFileClaim::WorkingFileClaim(const QString& path)
{
    // After a failed claim _handle keeps INVALID, so held() answers false and release() does
    // nothing.
    const std::intptr_t handle = win32::claim_working_file(QDir::toNativeSeparators(path).toStdWString());
    if (handle != win32::NO_CLAIM)
        _handle = handle;
}

WorkingFileClaim::~WorkingFileClaim() { release(); }

void WorkingFileClaim::release()
{
    if (_handle == INVALID)
        return;
    win32::release_working_file(_handle);
    // Forgetting the handle keeps the destructor, which runs after an explicit release() too, from
    // closing the same value twice.
    _handle = INVALID;
}

bool remove_unclaimed_working_file(const QString& path)
{
    return win32::remove_unclaimed_working_file(QDir::toNativeSeparators(path).toStdWString());
}

} // namespace korvane::platform
