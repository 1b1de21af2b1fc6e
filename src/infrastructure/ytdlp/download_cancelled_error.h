#pragma once

#include <stdexcept>

namespace korvane {

// Leaves a download that its caller cancelled while the engine was running; the engine's
// whole process tree has ended by the time it is thrown.
class DownloadCancelledError final : public std::runtime_error {
public:
    DownloadCancelledError() : std::runtime_error("Download cancelled.") {}
};

} // namespace korvane
