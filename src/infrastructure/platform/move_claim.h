#pragma once

#include <QString>

#include <cstdint>

namespace korvane::platform {

// Holds a file for the length of one move across volumes, so that two runs of the file
// tools over the same folder never both copy it: a copy takes time, and a second run
// that found the file still in place would make a second copy of it elsewhere. The claim
// holds only against other claims (our own runs); other programs may still read the file.
// It ends with the object, or with the process however it ends.
class MoveClaim final {
public:
    // Not held when another claim holds the file, or the file is gone or was replaced
    // since it was claimed elsewhere.
    explicit MoveClaim(const QString& path);
    ~MoveClaim();
    MoveClaim(const MoveClaim&) = delete;
    MoveClaim& operator=(const MoveClaim&) = delete;

    bool held() const { return _handle != INVALID; }

    // Removes the claimed file, when the path still names it, then ends the claim.
    // Returns the system's reason when it could not; empty on success.
    QString remove_claimed();

private:
    static constexpr std::intptr_t INVALID = -1;
    QString _path;
    std::intptr_t _handle = INVALID;
};

} // namespace korvane::platform
