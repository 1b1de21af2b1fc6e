// Qt adapter over the Windows core's reader.
#include "infrastructure/platform/read_only_file.h"

#include "infrastructure/platform/win32/read_only_file.h"

#include <QDir>

namespace korvane::platform {

// The core takes a native wide path, so C:/a/b.txt is handed over as C:\a\b.txt.
ReadOnlyFile::ReadOnlyFile(const QString& path)
    : _handle(win32::open_for_reading(QDir::toNativeSeparators(path).toStdWString()))
{
}

// The handle opened in the constructor is held until here, so size and read_at work on it without
// reopening the path.
ReadOnlyFile::~ReadOnlyFile() { win32::close_file(_handle); }

std::int64_t ReadOnlyFile::size() const { return win32::file_size(_handle); }

std::int64_t ReadOnlyFile::read_at(std::int64_t offset, char* buffer, std::int64_t length) const
{
    return win32::read_at(_handle, offset, buffer, length);
}

} // namespace korvane::platform
