#pragma once

#include <QStringList>

namespace korvane::cli {

// Exit statuses every command shares.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Thrown for bad command lines; main prints the message and the command's usage line.
struct UsageError {
    QString message;
};

} // namespace korvane::cli
