#pragma once

#include "domain/entities/app_settings.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Where things are, and whether the outside tools work. Callable from any thread.
namespace korvane::app_paths {

void set_base_dir(const QString& path);
bool is_base_dir_set();
QString get_base_dir();

// The folder of the files that ship beside the program (style sheet, icon, FFmpeg pair).
QString resource_dir();
QString resource_path(const QStringList& parts);
// Points the resource folder elsewhere (tests; embedding); an empty text restores the default.
void override_resource_dir(const QString& path);

// The FFmpeg pair that ships in the resource folder's "ffmpeg" folder.
FfmpegPair local_ffmpeg_pair();
// The pairs discovery tries, in order: the local pair, then the pair on PATH when both
// names are found there.
QVector<FfmpegPair> ffmpeg_candidates();
// The first candidate that passes the run test.
std::optional<FfmpegPair> discover_ffmpeg();

QString get_ffmpeg_path();
QString get_ffprobe_path();
bool is_ffmpeg_available();
std::optional<QString> get_ffmpeg_location();
QString ffmpeg_error_message();
QString require_ffmpeg();

QString get_app_data_folder();
QString get_default_download_folder();

std::optional<QString> get_ytdlp_module_path();
// The yt-dlp executable the program runs: the one beside the program, else the one on PATH.
std::optional<QString> find_ytdlp_executable();
bool is_ytdlp_available();

// The settings' derived folders; both create the fixed folders they fall back on.
QString effective_output_folder(const AppSettings& settings);
QString effective_download_folder(const AppSettings& settings);

} // namespace korvane::app_paths
