/*
 * Builds the About page and keeps its update card in step with the update service. The constructor
 * lays out the widgets, connects the service's signals and then catches up with what the service
 * already knows. After that, control runs from a signal to its handler, and results go on to
 * show_result(), which decides what is visible. _asked separates the user's own checks from
 * automatic ones, and _pending_download carries the file address from a result to the download
 * button.
 */
#include "presentation/pages/about_page.h"

#include "app/container.h"
#include "application/services/update_service.h"
#include "domain/app_version.h"
#include "infrastructure/updates/update_url_rules.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Both parts are escaped because the result is rendered as HTML. The two-argument arg() fills both
// places in one pass, so a percent sign in the address is not mistaken for a place marker.
QString link(const char* address, const QString& label)
{
    return QStringLiteral("<a style=\"color: #e94560;\" href=\"%1\">%2</a>")
        .arg(QString::fromUtf8(address).toHtmlEscaped(), label.toHtmlEscaped());
}

// The program is built for Windows users, but says so only where it runs on Windows.
QString suite_line()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Professional media and file management suite for Windows.");
#else
    return QStringLiteral("Professional media and file management suite.");
#endif
}

// Each constant is escaped before it joins the markup, so an ampersand or angle bracket in a name
// shows as text. The website constant is used twice, as the link's target and as its visible
// label.
QString info_text()
{
    const QString website = QString::fromUtf8(WEBSITE_URL);
    return QStringLiteral("<h2>") + QString::fromUtf8(APP_NAME).toHtmlEscaped() + QStringLiteral("</h2>")
           + QStringLiteral("<p>Version <b>") + QString::fromUtf8(APP_VERSION).toHtmlEscaped()
           + QStringLiteral("</b><br>") + QString::fromUtf8(COMPANY_NAME).toHtmlEscaped() + QStringLiteral("<br>")
           + QString::fromUtf8(RIGHTS_NOTICE).toHtmlEscaped() + QStringLiteral("<br><br>Website: ")
           + link(WEBSITE_URL, website) + QStringLiteral("<br>Email: ")
           + QString::fromUtf8(CONTACT_EMAIL).toHtmlEscaped() + QStringLiteral("<br><br>")
           + link(FACEBOOK_URL, QStringLiteral("Facebook")) + QStringLiteral(" | ")
           + link(GITHUB_URL, QStringLiteral("GitHub")) + QStringLiteral("<br>")
           + link(INSTAGRAM_URL, QStringLiteral("Instagram")) + QStringLiteral("<br><br>") + suite_line()
           + QStringLiteral("</p>");
}

} // namespace

AboutPage::AboutPage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("About"), QString(), parent), _updates(container.update_service())
{
    auto* logo = new QLabel(QStringLiteral("Korvane"), this);
    logo->setObjectName(QStringLiteral("aboutLogo"));
    logo->setAlignment(Qt::AlignCenter);
    content_layout()->addWidget(logo, 0, Qt::AlignHCenter);

    _info = new QLabel(info_text(), this);
    _info->setObjectName(QStringLiteral("aboutInfo"));
    _info->setAlignment(Qt::AlignCenter);
    // Set explicitly so that Qt does not have to guess whether the text is markup.
    _info->setTextFormat(Qt::RichText);
    _info->setWordWrap(true);
    _info->setAlignment(Qt::AlignHCenter);
    // The label hands clicked links to the system's browser itself, so no handler is connected.
    _info->setOpenExternalLinks(true);
    content_layout()->addWidget(_info, 0, Qt::AlignHCenter);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("updatesSection"));
    card->setMinimumWidth(280);
    card->setMaximumWidth(520);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(22, 20, 22, 20);
    card_layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Software Updates"), card);
    title->setObjectName(QStringLiteral("cardTitle"));
    card_layout->addWidget(title);
    auto* caption = new QLabel(QStringLiteral("Current Version"), card);
    caption->setObjectName(QStringLiteral("updateVersionLabel"));
    card_layout->addWidget(caption);
    _current_version = new QLabel(QString::fromUtf8(APP_VERSION), card);
    _current_version->setObjectName(QStringLiteral("updateVersionValue"));
    card_layout->addWidget(_current_version);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    _check = new QPushButton(QStringLiteral("Check for Updates"), card);
    _check->setObjectName(QStringLiteral("primaryButton"));
    _busy = new QProgressBar(card);
    _busy->setObjectName(QStringLiteral("updateSpinner"));
    // An empty range makes Qt draw a moving busy bar instead of a percentage.
    _busy->setRange(0, 0);
    _busy->setTextVisible(false);
    _busy->setFixedHeight(6);
    // Hidden from the start; on_check_started() shows it and both end handlers hide it again.
    _busy->hide();
    row->addWidget(_check);
    row->addWidget(_busy, 1);
    card_layout->addLayout(row);

    _badge = new QLabel(card);
    _badge->setObjectName(QStringLiteral("updateBadgeLatest"));
    _badge->setWordWrap(true);
    // It may carry the server's words.
    _badge->setTextFormat(Qt::PlainText);
    _badge->hide();
    card_layout->addWidget(_badge);
    _latest_version = new QLabel(card);
    _latest_version->setObjectName(QStringLiteral("updateLatestVersionValue"));
    _latest_version->hide();
    card_layout->addWidget(_latest_version);
    _download = new QPushButton(QStringLiteral("Download"), card);
    _download->setObjectName(QStringLiteral("updateDownloadBtn"));
    _download->hide();
    card_layout->addWidget(_download, 0, Qt::AlignLeft);

    // Centred and as wide as its maximum where there is room, narrower at the window's
    // smallest size rather than cut off.
    auto* card_row = new QHBoxLayout;
    // The stretches 1, 4 and 1 give the card about four sixths of the width: 400 of 600 pixels.
    // From about 780 pixels its maximum of 520 holds it, and the sides share the rest.
    card_row->addStretch(1);
    card_row->addWidget(card, 4);
    card_row->addStretch(1);
    content_layout()->addLayout(card_row);
    content_layout()->addStretch(1);

    // The flag is set even when a check is already running, so that check's failure is then
    // reported to the user as well. It is set before the call so that a failure signalled from
    // inside it would find the flag in place.
    connect(_check, &QPushButton::clicked, this, [this] {
        _asked = true;
        if (!_updates.is_checking())
            _updates.check_for_updates();
    });
    connect(_download, &QPushButton::clicked, this, &AboutPage::download);
    connect(&_updates, &UpdateService::check_started, this, &AboutPage::on_check_started);
    connect(&_updates, &UpdateService::check_finished, this, &AboutPage::on_check_finished);
    connect(&_updates, &UpdateService::check_failed, this, &AboutPage::on_check_failed);
    // Must come before on_check_started(): show_result() makes the badge visible, and in the other
    // order an old result would stand beside the busy bar.
    refresh();
    // The page is made when first shown, possibly while the start-up check runs.
    if (_updates.is_checking())
        on_check_started();
}

// Shows the stored result and starts no check. Without a result yet, the card stays as it is.
void AboutPage::refresh()
{
    if (const auto& result = _updates.last_result())
        show_result(*result);
}

void AboutPage::on_check_started()
{
    // The previous result is hidden, so nothing outdated is offered while the new answer is
    // pending.
    _busy->show();
    _check->setEnabled(false);
    _badge->hide();
    _latest_version->hide();
    _download->hide();
}

void AboutPage::on_check_finished(const UpdateCheckResult& result)
{
    // Cleared on success too; otherwise the failure of a later automatic check would be reported
    // as if the user had asked for it.
    _asked = false;
    _busy->hide();
    _check->setEnabled(true);
    show_result(result);
}

void AboutPage::on_check_failed(const QString& reason)
{
    // The controls are restored before the silent return below, or a failed start-up check would
    // leave the button disabled and the bar running.
    _busy->hide();
    _check->setEnabled(true);
    // Only a check the user asked for reports its failure; the start-up one stays silent.
    if (!_asked)
        return;
    _asked = false;
    set_badge_style(QStringLiteral("updateBadgeFailed"));
    _badge->setText(tr("The update check failed: %1").arg(reason));
    _badge->show();
}

// Each branch sets the badge, the version label, the button and the pending address, so results
// can follow one another in any order without leaving traces of the last one.
void AboutPage::show_result(const UpdateCheckResult& result)
{
    _current_version->setText(result.current_version);
    if (result.has_update()) {
        set_badge_style(QStringLiteral("updateBadgeAvailable"));
        _badge->setText(QStringLiteral("\U0001F7E0 Update Available"));
        _badge->show();
        _latest_version->setText(QStringLiteral("Latest Version: ") + result.latest_version);
        _latest_version->show();
        _download->show();
        // Stored as received; download() checks it at the moment of use.
        _pending_download = result.update_file;
    } else {
        set_badge_style(QStringLiteral("updateBadgeLatest"));
        _badge->setText(QStringLiteral("\u2714 You're using the latest version"));
        _badge->show();
        _latest_version->hide();
        _download->hide();
        _pending_download.clear();
    }
}

void AboutPage::set_badge_style(const QString& style_name)
{
    // The name must change before the two style calls, since polishing picks the rules for the
    // name it finds. Callers pass one of three names: available, latest or failed.
    _badge->setObjectName(style_name);
    // The style sheet matches on the object name, which Qt does not watch.
    _badge->style()->unpolish(_badge);
    _badge->style()->polish(_badge);
}

void AboutPage::download()
{
    // The address comes from an update result, so it has to pass the URL rules before it leaves
    // the program; an empty or refused one makes the click do nothing. Strict mode stops QUrl from
    // repairing a malformed address into a different one. The system's handler does the actual
    // download.
    if (!_pending_download.isEmpty() && update_url_rules::is_safe_download_url(_pending_download))
        QDesktopServices::openUrl(QUrl(_pending_download.trimmed(), QUrl::StrictMode));
}

} // namespace korvane
