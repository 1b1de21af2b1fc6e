#pragma once

#include <cstdint>

namespace korvane {

// Where the player draws video: a window of the front end, known to the player only by
// its native handle, so the player needs no widget module.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    // Makes the surface's native window exist and gives its handle; 0 when there is none.
    virtual std::uintptr_t native_window_id() = 0;
    virtual void set_visible(bool visible) = 0;

protected:
    VideoSurface() = default;
    VideoSurface(const VideoSurface&) = default;
    VideoSurface& operator=(const VideoSurface&) = default;
};

} // namespace korvane
