#pragma once

#include <string>

namespace korvane::win32 {

// Moves a file or folder to the recycle bin of its volume. Returns an empty text on
// success, else why not; never deletes anything permanently, even where the volume has no
// bin or the item is too large for it.
std::wstring move_to_recycle_bin(const std::wstring& path);

} // namespace korvane::win32
