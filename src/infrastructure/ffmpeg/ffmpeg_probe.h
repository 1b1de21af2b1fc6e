#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

struct FfmpegPair {
    QString ffmpeg;
    QString ffprobe;

    bool operator==(const FfmpegPair& other) const { return ffmpeg == other.ffmpeg && ffprobe == other.ffprobe; }
};

// True when the output of "NAME -version" (standard output followed by standard error)
// carries the banner "{name} version" in any letter case.
bool has_version_banner(const QByteArray& output, const QString& program_name);

// The run test of a candidate pair: both files exist, and each prints its version banner
// within ten seconds. The exit status is not looked at. Both executables are probed side
// by side, and an answer is reused for a few seconds while neither file has changed, so
// the several availability checks of one start-up or one download run them once.
bool pair_passes_run_test(const FfmpegPair& pair);

// The output of "ffmpeg -version" that a recent run test of this very file produced, so
// the version probe need not start FFmpeg a second time for the same line.
std::optional<QByteArray> remembered_version_output(const QString& ffmpeg_path);

// Forgets every remembered run-test answer (tests and a user who just installed FFmpeg).
void clear_run_test_memory();

} // namespace korvane
