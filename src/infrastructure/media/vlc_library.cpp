/*
 * Finds libVLC at run time and turns its C functions into a table of typed pointers. load_library
 * keeps one result per value of the folder variable, failures included, and calls load_once for a
 * value it has not met. load_once tries the candidate files in order, resolves the symbols and
 * returns either a complete table or an error text without one. A library whose table was handed
 * out is never unloaded, because the table holds bare addresses into it.
 */
#include "infrastructure/media/vlc_library.h"

#include "infrastructure/platform/platform.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QStringList>

#include <vector>

namespace korvane::vlc {
namespace {

// The order counts: load_once stops at the first file that loads. An override folder replaces the
// system's places, so when it holds no libVLC the load fails instead of falling back to an
// installed one.
QStringList candidate_files()
{
    const QByteArray override_dir = qgetenv(LIBRARY_DIR_VARIABLE);
    if (!override_dir.isEmpty()) {
        const QDir dir(QString::fromLocal8Bit(override_dir));
        // All three platforms' names are offered without asking which one runs; a name that is
        // absent fails to load and the next is tried.
        return {dir.filePath(QStringLiteral("libvlc.so.5")), dir.filePath(QStringLiteral("libvlc.dll")),
                dir.filePath(QStringLiteral("libvlc.dylib"))};
    }
    // The bare name comes second and leaves the search to the system's loader, with QLibrary
    // adding the suffix.
    if (platform::is_windows()) {
        // The 64-bit VLC media player installs here; its folder also holds the plugins.
        return {QStringLiteral("C:/Program Files/VideoLAN/VLC/libvlc.dll"), QStringLiteral("libvlc")};
    }
    // The versioned name goes first, since a plain libvlc.so often comes only with development
    // packages.
    return {QStringLiteral("libvlc.so.5"), QStringLiteral("/Applications/VLC.app/Contents/MacOS/lib/libvlc.dylib"),
            QStringLiteral("libvlc")};
}

// The pointer type is deduced from the table's member and nothing compares it with the library, so
// each declaration in Api must match the C function exactly. `missing` is written only on failure.
template <typename Function>
bool resolve(QLibrary& library, const char* name, Function& target, QString& missing)
{
    target = reinterpret_cast<Function>(library.resolve(name)); // NOLINT: C symbols by name
    if (target == nullptr) {
        missing = QString::fromLatin1(name);
        return false;
    }
    return true;
}

// Every library loaded lives for the process: libVLC's plugins keep pointers into it. Held
// through a pointer that outlives the static destructors, so a leak check at exit still
// finds them.
void keep_for_the_process(QLibrary* library)
{
    static auto* const kept = new std::vector<QLibrary*>;
    kept->push_back(library);
}

LoadResult load_once()
{
    auto* library = new QLibrary; // deleted below, or kept for the process
    QString error;
    bool loaded = false;
    for (const QString& file : candidate_files()) {
        library->setFileName(file);
        if (library->load()) {
            loaded = true;
            break;
        }
        // Each failure overwrites the last, so the reported reason belongs to the final candidate
        // tried.
        error = library->errorString();
    }
    if (!loaded) {
        delete library;
        return {nullptr, error.isEmpty() ? QStringLiteral("libVLC not found") : error};
    }
    auto api = std::make_shared<Api>();
    QString missing;
    // These functions are all required. The chain stops at the first absent one, so `missing`
    // names that one.
    const bool ok =
        resolve(*library, "libvlc_new", api->libvlc_new, missing)
        && resolve(*library, "libvlc_release", api->libvlc_release, missing)
        && resolve(*library, "libvlc_errmsg", api->libvlc_errmsg, missing)
        && resolve(*library, "libvlc_media_player_new", api->libvlc_media_player_new, missing)
        && resolve(*library, "libvlc_media_player_release", api->libvlc_media_player_release, missing)
        && resolve(*library, "libvlc_media_new_location", api->libvlc_media_new_location, missing)
        && resolve(*library, "libvlc_media_add_option", api->libvlc_media_add_option, missing)
        && resolve(*library, "libvlc_media_release", api->libvlc_media_release, missing)
        && resolve(*library, "libvlc_media_player_set_media", api->libvlc_media_player_set_media, missing)
        && resolve(*library, "libvlc_media_player_play", api->libvlc_media_player_play, missing)
        && resolve(*library, "libvlc_media_player_pause", api->libvlc_media_player_pause, missing)
        && resolve(*library, "libvlc_media_player_stop", api->libvlc_media_player_stop, missing)
        && resolve(*library, "libvlc_media_player_is_playing", api->libvlc_media_player_is_playing, missing)
        && resolve(*library, "libvlc_media_player_get_state", api->libvlc_media_player_get_state, missing)
        && resolve(*library, "libvlc_media_player_get_time", api->libvlc_media_player_get_time, missing)
        && resolve(*library, "libvlc_media_player_set_time", api->libvlc_media_player_set_time, missing)
        && resolve(*library, "libvlc_media_player_get_length", api->libvlc_media_player_get_length, missing)
        && resolve(*library, "libvlc_media_player_set_rate", api->libvlc_media_player_set_rate, missing)
        && resolve(*library, "libvlc_media_player_get_rate", api->libvlc_media_player_get_rate, missing)
        && resolve(*library, "libvlc_audio_set_volume", api->libvlc_audio_set_volume, missing)
        && resolve(*library, "libvlc_audio_get_volume", api->libvlc_audio_get_volume, missing)
        && resolve(*library, "libvlc_video_get_track_description", api->libvlc_video_get_track_description, missing)
        && resolve(*library, "libvlc_track_description_list_release", api->libvlc_track_description_list_release,
                   missing)
        && resolve(*library, "libvlc_video_set_track", api->libvlc_video_set_track, missing);
    // Deleting a QLibrary does not unload its file, hence the explicit unload. No pointer survives
    // it: the half-filled table is dropped on return.
    if (!ok) {
        library->unload();
        delete library;
        return {nullptr, QStringLiteral("libVLC lacks %1").arg(missing)};
    }
    // The window binding of the other platforms is simply absent from this library.
    api->libvlc_media_player_set_xwindow = reinterpret_cast<decltype(api->libvlc_media_player_set_xwindow)>(
        library->resolve("libvlc_media_player_set_xwindow")); // NOLINT
    // A null result is accepted here, so callers must test these window functions before use, as
    // VlcPlayer::_set_window does.
    api->libvlc_media_player_set_hwnd = reinterpret_cast<decltype(api->libvlc_media_player_set_hwnd)>(
        library->resolve("libvlc_media_player_set_hwnd")); // NOLINT
    api->libvlc_media_player_set_nsobject = reinterpret_cast<decltype(api->libvlc_media_player_set_nsobject)>(
        library->resolve("libvlc_media_player_set_nsobject")); // NOLINT
    keep_for_the_process(library);
    return {std::move(api), QString()};
}

} // namespace

// The cache has no lock, so calls must stay on one thread. An unset and an empty variable share
// one entry, just as candidate_files treats them alike. Callers with the same place share one
// table through the shared_ptr.
LoadResult load_library()
{
    // Tried once per place looked in: a missing VLC stays missing until the program
    // restarts, as the user is told.
    static QHash<QByteArray, LoadResult> results;
    const QByteArray place = qgetenv(LIBRARY_DIR_VARIABLE);
    if (!results.contains(place)) {
        results.insert(place, load_once());
    }
    return results.value(place);
}

} // namespace korvane::vlc
