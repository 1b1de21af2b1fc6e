#pragma once

#include <QString>

namespace korvane {

// Whether a download that failed with `message` (the engine's error) would fail the same
// way however often it is tried again: an address that is not one, a site the engine
// does not know, a video that is private or gone, a format the site does not offer.
// Network and server troubles, a 404 from a CDN included, may pass and are retried.
bool is_lasting_download_failure(const QString& message);

} // namespace korvane
