// Qt adapter over the Windows core's move claims.
#include "infrastructure/platform/move_claim.h"

#include "infrastructure/platform/win32/move_claim.h"

#include <QDir>

namespace korvane::platform {

// Keeps the core's claim handle for the life of the object: the constructor stores it, and
// remove_claimed or else the destructor hands it back, so it is given up once.
MoveClaim::MoveClaim(const QString& path) : _path(path)
{
    const std::intptr_t handle = win32::claim_for_move(QDir::toNativeSeparators(path).toStdWString());
    if (handle != win32::NO_MOVE_CLAIM)
        _handle = handle;
}

MoveClaim::~MoveClaim()
{
    if (_handle != INVALID)
        win32::release_move_claim(_handle);
}

QString MoveClaim::remove_claimed()
{
    if (_handle == INVALID)
        return QStringLiteral("the file is not claimed");
    const unsigned long error = win32::remove_claimed_file(_handle, QDir::toNativeSeparators(_path).toStdWString());
    // Cleared on failure too: the destructor then releases nothing, and a second call answers that
    // the file is not claimed.
    _handle = INVALID;
    return error == 0 ? QString() : qt_error_string(static_cast<int>(error));
}

} // namespace korvane::platform
