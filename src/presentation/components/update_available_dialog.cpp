/*
 * Shows the current and latest version from an update result and offers two ways out. The dialog
 * keeps its own result, because the address in it is needed only later, when a click reaches
 * download(). Later goes straight to reject, while the other button runs download(), which checks
 * the address before opening it.
 */
#include "presentation/components/update_available_dialog.h"

#include "infrastructure/updates/update_url_rules.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace korvane {
namespace {

// The labels get their parent here, but the layout has none until the caller's addLayout takes it
// over. value_style is set as an object name, which lets a style sheet tell the two values apart.
QVBoxLayout* version_block(const QString& caption, const QString& value, const QString& value_style, QWidget* parent)
{
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    auto* caption_label = new QLabel(caption, parent);
    caption_label->setObjectName(QStringLiteral("updateVersionLabel"));
    auto* value_label = new QLabel(value, parent);
    // The latest version is the update server's text: never read as markup.
    value_label->setTextFormat(Qt::PlainText);
    value_label->setObjectName(value_style);
    block->addWidget(caption_label);
    block->addWidget(value_label);
    return block;
}

} // namespace

UpdateAvailableDialog::UpdateAvailableDialog(UpdateCheckResult result, QWidget* parent)
    : QDialog(parent), _result(std::move(result))
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Software Update"));
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(16);

    auto* heading = new QLabel(QStringLiteral("New Update Available"), this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    layout->addLayout(version_block(QStringLiteral("Current Version"), _result.current_version,
                                    QStringLiteral("updateVersionValue"), this));
    layout->addLayout(version_block(QStringLiteral("Latest Version"), _result.latest_version,
                                    QStringLiteral("updateLatestVersionValue"), this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    _later = new QPushButton(QStringLiteral("Later"), this);
    _later->setObjectName(QStringLiteral("ghostButton"));
    // Push buttons in a dialog are auto-default, so this one would become the default button on
    // taking focus; with that off, the download button keeps the role.
    _later->setAutoDefault(false);
    _download = new QPushButton(QStringLiteral("Download Update"), this);
    _download->setObjectName(QStringLiteral("primaryButton"));
    _download->setDefault(true);
    buttons->addWidget(_later);
    buttons->addWidget(_download);
    layout->addLayout(buttons);

    connect(_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(_download, &QPushButton::clicked, this, &UpdateAvailableDialog::download);
}

// StrictMode leaves a malformed address as an invalid URL, where QUrl's default mode would try to
// correct it.
void UpdateAvailableDialog::download()
{
    // The client already refuses unsafe addresses; checked again here because this is
    // where an address reaches the desktop.
    if (!_result.update_file.isEmpty() && update_url_rules::is_safe_download_url(_result.update_file))
        QDesktopServices::openUrl(QUrl(_result.update_file.trimmed(), QUrl::StrictMode));
    // Reached even when the address is empty or refused, so an accepted result does not tell the
    // caller that a browser was opened.
    accept();
}

} // namespace korvane
