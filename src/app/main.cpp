#include "app/app.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/platform/platform.h"

int main(int argc, char** argv)
{
    // The base folder is where the program lives: FFmpeg and yt-dlp are looked for there.
    korvane::app_paths::set_base_dir(korvane::platform::executable_dir());
    return korvane::run(argc, argv);
}
