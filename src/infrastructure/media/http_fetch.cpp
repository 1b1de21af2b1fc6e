/*
 * Runs an asynchronous request to its end inside a local event loop and hands back either the
 * whole body or an error text. While the loop runs, handlers on the reply check redirects, the
 * announced size and the received size, and a single-shot timer bounds the total time. They can
 * stop the transfer through one shared lambda, and the first text given to it becomes the result.
 */
#include "infrastructure/media/http_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace korvane::http_fetch {
namespace {

constexpr int MAX_REDIRECTS = 5;

bool is_web_url(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

Response get(const QString& url, const Limits& limits)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!is_web_url(address))
        return {QByteArray(), QStringLiteral("Only http and https addresses are fetched.")};

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Korvane Toolkit/1.0"));
    // Each redirect is checked below, so that a server cannot send us to a file: or other
    // scheme, or downgrade https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);

    QEventLoop loop;
    QNetworkReply* reply = manager.get(request);
    QString error;
    // Keeps the first reason only. Aborting also finishes the reply, which ends the loop.
    const auto fail = [&error, reply](const QString& text) {
        if (error.isEmpty())
            error = text;
        reply->abort();
    };

    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        const QUrl resolved = address.resolved(target);
        const bool downgrade = address.scheme().toLower() == QLatin1String("https")
                               && resolved.scheme().toLower() == QLatin1String("http");
        if (is_web_url(resolved) && !downgrade)
            Q_EMIT reply->redirectAllowed();
        else
            fail(QStringLiteral("Refused redirect to ") + resolved.toString());
    });
    // A missing Content-Length reads as 0 and passes here, so the count of received bytes below
    // has to catch such a body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > limits.max_body_bytes)
            fail(QStringLiteral("The response is larger than %1 bytes.").arg(limits.max_body_bytes));
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > limits.max_body_bytes)
            fail(QStringLiteral("The response is larger than %1 bytes.").arg(limits.max_body_bytes));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    // The limit covers the whole exchange, redirects and body included, and is not restarted by
    // progress. 15000 ms is reported as "15 s".
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        fail(QStringLiteral("No complete answer within %1 s.")
                 .arg(static_cast<double>(limits.timeout.count()) / 1000.0));
    });
    deadline.start(limits.timeout);
    // A reply that has already finished will not emit finished again, so entering the loop then
    // would leave only the deadline to act.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    Response response;
    // After an abort the reply carries its own cancellation error, which must not replace the
    // reason recorded above.
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (error.isEmpty()) {
        response.body = reply->readAll();
        if (response.body.size() > limits.max_body_bytes)
            error = QStringLiteral("The response is larger than %1 bytes.").arg(limits.max_body_bytes);
    }
    // Callers get no partial body along with an error.
    if (!error.isEmpty())
        response.body.clear();
    response.error = error;
    delete reply;
    return response;
}

} // namespace korvane::http_fetch
