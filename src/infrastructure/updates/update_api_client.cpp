/*
 * Fetches one JSON answer from the update endpoint and turns it into a LatestUpdateInfo, or into a
 * reason for having none. fetch_latest() follows redirects itself, one get_once() call per hop,
 * and checks each target before requesting it. get_once() waits in a local event loop on the
 * calling thread, where network signals and a poll timer can end the request early. Only a
 * complete body reaches the JSON checks, which go from the outer shape to the single fields.
 */
#include "infrastructure/updates/update_api_client.h"

#include "domain/version_rules.h"

#include "infrastructure/updates/update_url_rules.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <utility>

namespace korvane {
namespace {

// Roughly the longest time a cancel or an expired deadline goes unnoticed while the loop waits.
constexpr int CANCEL_POLL_MS = 50;

struct Body {
    QByteArray bytes;
    QString error;
};

// The start-up check is silent when it fails (a user who pressed the button is told by
// the page), so its reason goes to a category that is off unless asked for.
Q_LOGGING_CATEGORY(updates_log, "korvane.updates", QtWarningMsg)

void log_failure(const QString& reason) { qCDebug(updates_log, "Update check failed: %s", qUtf8Printable(reason)); }

// One GET without following redirects; a redirect comes back as its target in `redirect`.
Body get_once(QNetworkAccessManager& manager, const QUrl& address, QDeadlineTimer deadline,
              const std::function<bool()>& cancelled, QUrl& redirect)
{
    QNetworkRequest request(address);
    // Redirects are handed back instead of followed, so that fetch_latest() can refuse a target
    // before anything is sent to it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QString error;
    // The first reason wins. It is stored before abort(), which finishes the reply with an error
    // of its own and thereby ends the loop.
    const auto fail = [&error, &reply](const QString& text) {
        if (error.isEmpty())
            error = text;
        reply->abort();
    };
    const QString too_large = QStringLiteral("the answer is larger than %1 bytes").arg(UpdateApiClient::MAX_BODY_BYTES);
    // Refuses an announced size before the body arrives. A missing length reads as 0 and passes,
    // so the progress handler below counts the bytes that really come.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > UpdateApiClient::MAX_BODY_BYTES)
            fail(too_large);
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > UpdateApiClient::MAX_BODY_BYTES)
            fail(too_large);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired())
            fail(QStringLiteral("no answer in time"));
        else if (cancelled && cancelled())
            fail(QStringLiteral("cancelled"));
    });
    poll.start(CANCEL_POLL_MS);
    // A reply that has already finished will not signal again, and the loop would then have
    // nothing to end it but the deadline or a cancel.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    Body body;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status is 0 when no HTTP answer came, so connection failures are reported here. From 300 on
    // the status itself decides, which gives a clearer reason than the network error.
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError && status < 300)
        error = reply->errorString();
    if (error.isEmpty() && status >= 400)
        error = QStringLiteral("HTTP status %1").arg(status);
    if (error.isEmpty() && status >= 300) {
        // A target may be relative: "/v2/latest" is resolved against the address just asked and
        // keeps its scheme and host.
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isEmpty())
            error = QStringLiteral("HTTP status %1 without a target").arg(status);
        else
            redirect = address.resolved(target);
    }
    if (error.isEmpty() && redirect.isEmpty()) {
        body.bytes = reply->readAll();
        // Checked once more on the bytes actually read, whatever the signals reported before.
        if (body.bytes.size() > UpdateApiClient::MAX_BODY_BYTES)
            error = too_large;
    }
    body.error = error;
    return body;
}

} // namespace

UpdateApiClient::UpdateApiClient(QUrl endpoint, std::chrono::milliseconds timeout)
    : _endpoint(std::move(endpoint)), _timeout(timeout)
{
}

std::optional<LatestUpdateInfo> UpdateApiClient::fetch_latest(const std::function<bool()>& cancelled,
                                                              QString* why) const
{
    const auto refuse = [why](const QString& reason) -> std::optional<LatestUpdateInfo> {
        log_failure(reason);
        if (why != nullptr)
            *why = reason;
        return std::nullopt;
    };
    if (!update_url_rules::is_allowed_endpoint(_endpoint)) {
        return refuse(QStringLiteral("refused endpoint ") + _endpoint.toString());
    }
    QNetworkAccessManager manager;
    // Made once, outside the loop, so all hops share it: with the default, the whole chain has 15
    // seconds, not each request.
    const QDeadlineTimer deadline(_timeout.count());
    QUrl address = _endpoint;
    Body body;
    for (int hop = 0;; ++hop) {
        QUrl redirect;
        body = get_once(manager, address, deadline, cancelled, redirect);
        if (!body.error.isEmpty()) {
            return refuse(body.error);
        }
        if (redirect.isEmpty())
            break;
        // hop counts the redirects already followed. With a limit of 5, those met at hops 0 to 4
        // are followed and one at hop 5 is refused, so at most six requests are sent.
        if (hop >= MAX_REDIRECTS || !update_url_rules::is_allowed_redirect(redirect)) {
            return refuse(QStringLiteral("refused redirect to ") + redirect.toString());
        }
        address = redirect;
    }

    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        return refuse(QStringLiteral("the answer is not JSON: ") + parse_error.errorString());
    }
    if (!document.isObject())
        return refuse(QStringLiteral("the answer is not a JSON object"));
    if (!document.object().value(QLatin1String("data")).isObject())
        return refuse(QStringLiteral("the answer has no \"data\" object"));
    const QJsonObject answer = document.object();
    // A missing "success", or one that is not a boolean, counts as false.
    if (!answer.value(QLatin1String("success")).toBool(false))
        return refuse(QStringLiteral("the server answered without success"));
    const QJsonObject data = answer.value(QLatin1String("data")).toObject();
    // A value that is not a JSON string reads as empty, so a version sent as the number 2.1 is
    // refused just below like a missing one.
    LatestUpdateInfo info{data.value(QLatin1String("version")).toString().trimmed(),
                          data.value(QLatin1String("update_file")).toString().trimmed()};
    if (info.version.isEmpty() || info.update_file.isEmpty())
        return refuse(QStringLiteral("the answer has no version or no update file"));
    // Shown in a dialog and compared: markup or a novel in its place is no version.
    if (!is_version_text(info.version))
        return refuse(QStringLiteral("the answer's version is not a version: ") + info.version.left(40));
    // The address comes from the server's answer, so it must pass the download rules before a
    // caller sees it. The reason quotes at most 200 characters of it.
    if (!update_url_rules::is_safe_download_url(info.update_file))
        return refuse(QStringLiteral("refused release address ") + info.update_file.left(200));
    return info;
}

} // namespace korvane
