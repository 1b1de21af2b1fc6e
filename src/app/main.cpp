#include "app/app.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/filesystem/file_name_codec.h"
#include "infrastructure/platform/platform.h"

int main(int argc, char** argv)
{
    // The base folder is where the program lives: FFmpeg and yt-dlp are looked for there.
    // Before Qt decodes the first file name, so that every name keeps its bytes.
    korvane::file_name_codec::install();
    korvane::app_paths::set_base_dir(korvane::platform::executable_dir());
    return korvane::run(argc, argv);
}
