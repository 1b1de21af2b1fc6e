#pragma once

#include <cstdint>
#include <string>

namespace korvane::win32 {

constexpr std::intptr_t NO_MOVE_CLAIM = -1;

// Claims a file for one move across volumes: an exclusive lock on a byte far beyond any
// file's end, which no reader of the file meets, taken without waiting. NO_MOVE_CLAIM when
// another claim holds it, or it is gone or about to be deleted.
std::intptr_t claim_for_move(const std::wstring& path);
void release_move_claim(std::intptr_t claim);

// Deletes the claimed file at `path` and ends the claim; 0 on success, else the system's
// error.
unsigned long remove_claimed_file(std::intptr_t claim, const std::wstring& path);

} // namespace korvane::win32
