#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// The part of libVLC 3's C interface the player uses, declared here because libVLC is not
// linked: it is looked up in the installed VLC media player when the first track starts,
// so a machine without VLC runs everything else and start-up never pays for loading it.
namespace korvane::vlc {

struct Instance;
struct Media;
struct MediaPlayer;

// libvlc_state_t of libVLC 3.
enum class State : int { NOTHING_SPECIAL = 0, OPENING, BUFFERING, PLAYING, PAUSED, STOPPED, ENDED, ERROR };

struct TrackDescription {
    int id;
    char* name;
    TrackDescription* next;
};

struct Api {
    Instance* (*libvlc_new)(int, const char* const*) = nullptr;
    void (*libvlc_release)(Instance*) = nullptr;
    const char* (*libvlc_errmsg)() = nullptr;
    MediaPlayer* (*libvlc_media_player_new)(Instance*) = nullptr;
    void (*libvlc_media_player_release)(MediaPlayer*) = nullptr;
    Media* (*libvlc_media_new_location)(Instance*, const char*) = nullptr;
    void (*libvlc_media_add_option)(Media*, const char*) = nullptr;
    void (*libvlc_media_release)(Media*) = nullptr;
    void (*libvlc_media_player_set_media)(MediaPlayer*, Media*) = nullptr;
    int (*libvlc_media_player_play)(MediaPlayer*) = nullptr;
    void (*libvlc_media_player_pause)(MediaPlayer*) = nullptr;
    void (*libvlc_media_player_stop)(MediaPlayer*) = nullptr;
    int (*libvlc_media_player_is_playing)(MediaPlayer*) = nullptr;
    int (*libvlc_media_player_get_state)(MediaPlayer*) = nullptr;
    std::int64_t (*libvlc_media_player_get_time)(MediaPlayer*) = nullptr;
    void (*libvlc_media_player_set_time)(MediaPlayer*, std::int64_t) = nullptr;
    std::int64_t (*libvlc_media_player_get_length)(MediaPlayer*) = nullptr;
    int (*libvlc_media_player_set_rate)(MediaPlayer*, float) = nullptr;
    int (*libvlc_audio_set_volume)(MediaPlayer*, int) = nullptr;
    int (*libvlc_audio_get_volume)(MediaPlayer*) = nullptr;
    float (*libvlc_media_player_get_rate)(MediaPlayer*) = nullptr;
    TrackDescription* (*libvlc_video_get_track_description)(MediaPlayer*) = nullptr;
    void (*libvlc_track_description_list_release)(TrackDescription*) = nullptr;
    int (*libvlc_video_set_track)(MediaPlayer*, int) = nullptr;
    // Only the one of the running platform is resolved; window handles travel as integers.
    void (*libvlc_media_player_set_xwindow)(MediaPlayer*, std::uint32_t) = nullptr;
    void (*libvlc_media_player_set_hwnd)(MediaPlayer*, void*) = nullptr;
    void (*libvlc_media_player_set_nsobject)(MediaPlayer*, void*) = nullptr;
};

// Environment variable naming the one folder libVLC is looked for in, instead of the
// system's places; a folder without libVLC makes the player unavailable.
inline constexpr const char* LIBRARY_DIR_VARIABLE = "KORVANE_VLC_DIR";

struct LoadResult {
    // Set exactly when every function resolved; the library stays loaded for the process.
    std::shared_ptr<const Api> api;
    // Why it failed, for the log.
    QString error;
};

// Loads libVLC once per process and hands out the same table afterwards (GUI thread).
// A different KORVANE_VLC_DIR is a different place, looked in once as well.
LoadResult load_library();

} // namespace korvane::vlc
