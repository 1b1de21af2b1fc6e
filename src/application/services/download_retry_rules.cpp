#include "application/services/download_retry_rules.h"

#include <QLatin1String>

namespace korvane {
namespace {

// yt-dlp's own words for failures that lie in the request rather than in the moment.
const QLatin1String LASTING_FAILURES[] = {
    QLatin1String("is not a valid URL"),
    QLatin1String("Unsupported URL"),
    QLatin1String("Private video"),
    QLatin1String("Video unavailable"),
    QLatin1String("This video has been removed"),
    QLatin1String("Requested format is not available"),
};

} // namespace

bool is_lasting_download_failure(const QString& message)
{
    for (const QLatin1String& words : LASTING_FAILURES) {
        if (message.contains(words, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace korvane
