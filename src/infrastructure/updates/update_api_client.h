#pragma once

#include "domain/entities/update_records.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace korvane {

// Asks the update server for the latest release. Blocking: call it from a worker thread.
// Every failure (network, time-out, status, size, malformed or unsafe answer) gives none
// and is recorded only as a debug line, because a failed check must never bother the user.
class UpdateApiClient final {
public:
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{15000};
    // The answer is a few hundred bytes; a larger body is not an answer we can trust.
    static constexpr qint64 MAX_BODY_BYTES = qint64{1024} * 1024;
    static constexpr int MAX_REDIRECTS = 5;

    explicit UpdateApiClient(QUrl endpoint, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);

    const QUrl& endpoint() const { return _endpoint; }

    // `cancelled` is polled while the request runs, so that closing the program need not
    // wait for the time-out. On a failure `why` (when given) receives the reason, for a
    // check the user asked for.
    std::optional<LatestUpdateInfo> fetch_latest(const std::function<bool()>& cancelled = {},
                                                 QString* why = nullptr) const;

private:
    QUrl _endpoint;
    std::chrono::milliseconds _timeout;
};

} // namespace korvane
