/*
 * Picks the address of the update check and judges addresses by scheme and host alone. The checks
 * share one helper that also demands a valid URL with a host, so a malformed or hostless address
 * fails them all.
 */
#include "infrastructure/updates/update_url_rules.h"

#include "domain/app_version.h"

namespace korvane::update_url_rules {
namespace {

bool has_scheme(const QUrl& url, const char* scheme)
{
    return url.isValid() && url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0
           && !url.host().isEmpty();
}

} // namespace

QUrl endpoint_url()
{
    const QString configured = qEnvironmentVariable("KORVANE_UPDATE_URL").trimmed();
    return QUrl(configured.isEmpty() ? QString::fromUtf8(UPDATE_API_URL) : configured, QUrl::StrictMode);
}

bool is_allowed_endpoint(const QUrl& url)
{
    if (has_scheme(url, "https"))
        return true;
    const QString host = url.host().toLower();
    return has_scheme(url, "http") && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

bool is_allowed_redirect(const QUrl& url) { return has_scheme(url, "https"); }

bool is_safe_download_url(const QString& address)
{
    // Strict parsing turns a malformed address into an invalid URL, which has_scheme then refuses,
    // instead of repairing it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return has_scheme(url, "https") || (has_scheme(url, "http") && url.host() == QLatin1String("127.0.0.1"));
}

} // namespace korvane::update_url_rules
