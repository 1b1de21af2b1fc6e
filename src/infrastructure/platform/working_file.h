#pragma once

#include <QString>

#include <cstdint>

namespace korvane::platform {

// Marks a hidden working file as in use by this process, so that a later run (of this
// process or another) that clears away working files left by killed runs passes it over.
// The claim ends with the object, or with the process however it ends. Creates the file
// when it is missing, with the mode a new file of the user gets. On Windows it must be
// released before the file is renamed.
class WorkingFileClaim final {
public:
    explicit WorkingFileClaim(const QString& path);
    ~WorkingFileClaim();
    WorkingFileClaim(const WorkingFileClaim&) = delete;
    WorkingFileClaim& operator=(const WorkingFileClaim&) = delete;

    bool held() const { return _handle != INVALID; }
    void release();

private:
    static constexpr std::intptr_t INVALID = -1;
    std::intptr_t _handle = INVALID;
};

// Deletes a working file that no live process claims. Answers false, leaving the file
// alone, when a claim holds it or it cannot be removed.
bool remove_unclaimed_working_file(const QString& path);

} // namespace korvane::platform
