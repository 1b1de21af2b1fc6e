#pragma once

#include <cstdint>
#include <string>

namespace korvane::win32 {

constexpr std::intptr_t NO_CLAIM = -1;

// Opens (creating when missing) a working file for as long as it is claimed: others may
// read and write it but not delete it. NO_CLAIM when it cannot be opened.
std::intptr_t claim_working_file(const std::wstring& path);
void release_working_file(std::intptr_t claim);

// Deletes the file unless a claim (or any open handle that forbids deleting) holds it.
bool remove_unclaimed_working_file(const std::wstring& path);

} // namespace korvane::win32
