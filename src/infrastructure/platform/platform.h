#pragma once

#include <QString>

// The few calls whose answer differs between Windows and other systems. Each system has
// its own implementation file; nothing else in the code base asks which system it runs on.
namespace korvane::platform {

// The file name of an executable with the given stem ("ffmpeg" -> "ffmpeg.exe" on Windows).
QString executable_file_name(const QString& stem);

// The folder that holds the running executable; known before any Qt object exists.
QString executable_dir();

} // namespace korvane::platform
