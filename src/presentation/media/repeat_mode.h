#pragma once

namespace korvane {

// What the end of a track leads to: nothing more, the whole queue again after its end, or
// the same track again.
enum class RepeatMode { OFF, ALL, ONE };

} // namespace korvane
