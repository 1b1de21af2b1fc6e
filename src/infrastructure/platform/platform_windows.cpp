#include "infrastructure/platform/platform.h"

#include <QDir>
#include <QFileInfo>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace korvane::platform {
namespace {

// Windows paths may run past MAX_PATH when long-path support is on; the API itself stops
// at 32767 wide characters.
constexpr DWORD LONGEST_PATH = 32768;
constexpr int DRIVE_LETTERS = 26;

} // namespace

QString executable_file_name(const QString& stem) { return QString(stem + QStringLiteral(".exe")); }

QString executable_dir()
{
    // GetModuleFileNameW does not say how long the path is: when the buffer is too short it
    // truncates and returns the buffer's size, so grow until the answer fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size) {
            const QString file = QString::fromWCharArray(buffer.data(), static_cast<int>(length));
            return QFileInfo(QDir::fromNativeSeparators(file)).absolutePath();
        }
        if (size >= LONGEST_PATH)
            return {};
        buffer.resize(static_cast<std::size_t>(size) * 2);
    }
}

QStringList drive_roots()
{
    // Bit 0 stands for A:, bit 25 for Z:. A zero mask means the call failed; there is then
    // nothing we could offer, so the list stays empty.
    const DWORD mask = GetLogicalDrives();
    QStringList roots;
    for (int bit = 0; bit < DRIVE_LETTERS; ++bit) {
        if ((mask & (DWORD{1} << bit)) == 0)
            continue;
        QString root(QChar(static_cast<char16_t>(u'A' + bit)));
        root.append(QLatin1String(":\\"));
        roots.append(root);
    }
    return roots;
}

} // namespace korvane::platform
