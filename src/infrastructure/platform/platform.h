#pragma once

#include <QString>
#include <QStringList>

// The few calls whose answer differs between Windows and other systems. Each system has
// its own implementation file; nothing else in the code base asks which system it runs on.
namespace korvane::platform {

// The file name of an executable with the given stem ("ffmpeg" -> "ffmpeg.exe" on Windows).
QString executable_file_name(const QString& stem);

// The folder that holds the running executable; known before any Qt object exists.
QString executable_dir();

// The roots of the file systems a whole-computer scan walks, asked afresh on every call.
QStringList drive_roots();

} // namespace korvane::platform
