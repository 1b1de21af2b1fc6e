/*
 * Sends UpdateApiClient to a local test server and checks the URL rules that decide which
 * endpoints may be asked and which addresses may go to the browser. client_for builds a client
 * whose endpoint words choose the server's answer, and fetch_latest gives either the release or an
 * empty optional. Failures look alike in that result, so the time-out and cancel tests also
 * measure how long the call took. The rule tables call update_url_rules directly and need no
 * server.
 */
#include "domain/app_version.h"
#include "fixtures/update_server.h"
#include "infrastructure/updates/update_api_client.h"
#include "infrastructure/updates/update_url_rules.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane {
namespace {

using test::UpdateServer;

// The words select the server's behaviour, for example "answer/huge" or "slow/5/release/9.9.9".
// Without a second argument the client runs with its default time limit.
UpdateApiClient client_for(const QString& words, std::chrono::milliseconds timeout = UpdateApiClient::DEFAULT_TIMEOUT)
{
    return UpdateApiClient(QUrl(UpdateServer::instance().endpoint(words)), timeout);
}

TEST(UpdateApiClient, ReadsTheRelease)
{
    const auto info = client_for(QStringLiteral("release/v1.0.10")).fetch_latest();
    ASSERT_TRUE(info.has_value());
    // The leading v stays: the version is handed on as the server wrote it, not normalised.
    EXPECT_EQ(info->version, QStringLiteral("v1.0.10"));
    EXPECT_EQ(info->update_file, QStringLiteral("https://korvane.example/download/v1.0.10"));
}

TEST(UpdateApiClient, AcceptsHttpReleaseAddressOnLoopbackOnly)
{
    const auto info = client_for(QStringLiteral("answer/loopback_file")).fetch_latest();
    ASSERT_TRUE(info.has_value());
    // The port is known once the server runs, so the expected address is put together here. Its
    // counterpart, "plain_http_file" in the next test, has to fail.
    EXPECT_EQ(info->update_file,
              QStringLiteral("http://127.0.0.1:%1/setup-9.9.9.exe").arg(UpdateServer::instance().port()));
}

// Every answer that cannot be used, or that would hand something unsafe to the desktop,
// ends as no result.
TEST(UpdateApiClient, FailsOnEveryUnusableAnswer)
{
    const char* answers[] = {
        "success_false",  "missing_success", "empty_version",    "empty_file",   "missing_file", "not_json",
        "not_object",     "data_not_object", "status_500",       "huge",         "file_url",     "javascript_url",
        "bare_path",      "plain_http_file", "redirect_to_http", "html_version", "img_version",  "long_version",
        "no_such_answer", // 404
    };
    // The result is the same empty optional for each answer, so the name is streamed to show which
    // one got through.
    for (const char* answer : answers)
        EXPECT_FALSE(client_for(QStringLiteral("answer/") + QString::fromUtf8(answer)).fetch_latest().has_value())
            << answer;
}

TEST(UpdateApiClient, GivesUpAtTheTimeOut)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        client_for(QStringLiteral("slow/5/release/9.9.9"), std::chrono::milliseconds(700)).fetch_latest().has_value());
    // Well before the server would have answered.
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(UpdateApiClient, StopsWhenCancelled)
{
    QElapsedTimer clock;
    clock.start();
    // The callback asks to stop from its first call on, so the slow answer must not be waited for.
    EXPECT_FALSE(client_for(QStringLiteral("slow/5/release/9.9.9")).fetch_latest([] { return true; }).has_value());
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(UpdateApiClient, FailsWhenNothingListens)
{
    // Port 1 normally has no listener, so this covers a refused connection as opposed to a bad
    // answer.
    EXPECT_FALSE(UpdateApiClient(QUrl(QStringLiteral("http://127.0.0.1:1/api/latest-update/"))).fetch_latest());
}

TEST(UpdateApiClient, RefusesPlainHttpEndpointsBeyondThisMachine)
{
    // Refused before any connection: nothing would answer there anyway, so a pass shows
    // the rule, and the rule table below shows which addresses it lets through.
    EXPECT_FALSE(
        UpdateApiClient(QUrl(QStringLiteral("http://updates.korvane.example/api/latest-update/"))).fetch_latest());

    struct Case {
        const char* url;
        bool allowed;
    };
    // The host has to be compared as a whole: 127.0.0.1.evil.example begins like the loopback
    // address but is a name in another domain. Here localhost passes with plain http, unlike in
    // the download table below.
    const Case cases[] = {
        {"https://updates.korvane.example/api/latest-update/", true},
        {"http://127.0.0.1:8080/api/latest-update/", true},
        {"http://localhost/api/latest-update/", true},
        {"http://updates.korvane.example/api/latest-update/", false},
        {"http://127.0.0.1.evil.example/api/", false},
        {"ftp://updates.korvane.example/", false},
        {"file:///tmp/latest.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_url_rules::is_allowed_endpoint(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

TEST(UpdateUrlRules, OnlyWebAddressesGoToTheBrowser)
{
    struct Case {
        const char* address;
        bool safe;
    };
    const Case cases[] = {
        {"https://korvane.example/download/1.0.3", true},
        {" https://korvane.example/setup.exe ", true},
        {"http://127.0.0.1:8000/setup.exe", true},
        {"http://korvane.example/setup.exe", false},
        {"http://localhost/setup.exe", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"/usr/bin/xterm", false},
        {"setup.exe", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_url_rules::is_safe_download_url(QString::fromUtf8(c.address)), c.safe) << c.address;
}

TEST(UpdateUrlRules, EnvironmentOverridesTheBuildEndpoint)
{
    // The environment belongs to the whole process, so the earlier value is read before the test
    // changes it.
    const QByteArray before = qgetenv("KORVANE_UPDATE_URL");
    unsetenv("KORVANE_UPDATE_URL");
    EXPECT_EQ(update_url_rules::endpoint_url(), QUrl(QString::fromUtf8(UPDATE_API_URL)));
    // The built-in address has to pass the client's own endpoint rule, or a build without an
    // override could not fetch anything.
    EXPECT_TRUE(update_url_rules::is_allowed_endpoint(update_url_rules::endpoint_url()));
    // A blank value counts as no override, so the built-in address is expected again.
    setenv("KORVANE_UPDATE_URL", " ", 1);
    EXPECT_EQ(update_url_rules::endpoint_url(), QUrl(QString::fromUtf8(UPDATE_API_URL)));
    setenv("KORVANE_UPDATE_URL", "http://127.0.0.1:9/api/latest-update/", 1);
    EXPECT_EQ(update_url_rules::endpoint_url(), QUrl(QStringLiteral("http://127.0.0.1:9/api/latest-update/")));
    setenv("KORVANE_UPDATE_URL", before.constData(), 1);
}

} // namespace
} // namespace korvane
