#pragma once

#include <QString>
#include <QUrl>

namespace korvane::update_url_rules {

// The endpoint the update check asks: KORVANE_UPDATE_URL when it is set and not empty,
// else the one the build names.
QUrl endpoint_url();

// Whether the check may ask this endpoint: https, or http to this machine only
// (127.0.0.1 or localhost), so that the answer cannot be altered on the way.
bool is_allowed_endpoint(const QUrl& url);

// Whether a redirect of the check may be followed: https only.
bool is_allowed_redirect(const QUrl& url);

// Whether an address the server sends as the release download may go to the desktop's
// URL handler: an https address, or http to 127.0.0.1. Anything else (file:, javascript:,
// a bare path, a program) could run or open something on the user's machine.
bool is_safe_download_url(const QString& address);

} // namespace korvane::update_url_rules
