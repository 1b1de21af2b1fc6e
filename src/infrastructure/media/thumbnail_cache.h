#pragma once

#include <QString>

#include <optional>

// Thumbnails of library entries, downloaded once into the cache folder of the
// application's data folder and read from there afterwards. No state besides the files:
// any thread may call these, except that cache_thumbnail blocks on the network and so
// never runs on the GUI thread.
namespace korvane::thumbnail_cache {

// "Cache/Thumbnails" inside the application's data folder, created when missing.
QString get_thumbnail_cache_dir();

// The cache file a URL maps to (SHA-256 of the trimmed URL, ".jpg" whatever the format),
// whether or not it exists.
QString cache_file_path(const QString& url);

// The cache file when it exists and is not empty; never touches the network.
std::optional<QString> get_cached_thumbnail_path(const QString& url);

// The cache file, fetched first when it is not cached; nothing on any failure. Only
// http and https are fetched; a body over 10 MB, or one libvips does not read as an
// image, is refused. The file appears under its name only once complete, so two threads
// caching one URL end with one good file and a crash leaves nothing that counts.
std::optional<QString> cache_thumbnail(const QString& url);

// Deletes the cache file of the URL when it exists; failures are only logged.
void release_cached_thumbnail(const QString& url);

} // namespace korvane::thumbnail_cache
