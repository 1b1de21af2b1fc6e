#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace korvane::http_fetch {

struct Limits {
    qint64 max_body_bytes = qint64{10} * 1024 * 1024;
    std::chrono::milliseconds timeout{15000};
};

// `error` is empty exactly when the body arrived whole with a success status.
struct Response {
    QByteArray body;
    QString error;
};

// A blocking HTTP GET on the calling thread, which must not be the GUI thread: it runs a
// network manager and an event loop of its own, so worker threads and plain threads alike
// may call it, several at once. Only http and https are fetched, redirects included; a
// body over the limit is cut off as soon as it is seen to be too large.
Response get(const QString& url, const Limits& limits = {});

} // namespace korvane::http_fetch
