/*
 * Loads a theme's style sheet from disk and applies it to the whole application, and sets the base
 * style and the first window state.
 */
#include "presentation/theme.h"

#include "infrastructure/app_paths.h"
#include "presentation/line_icon_style.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>
#include <QWidget>

namespace korvane::theme {

QString style_sheet_file(Theme theme)
{
    return app_paths::resource_path(
        {theme == Theme::LIGHT ? QStringLiteral("light_theme.qss") : QStringLiteral("dark_theme.qss")});
}

QString load_style_sheet(Theme theme)
{
    QFile file(style_sheet_file(theme));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    // With the sheet in /opt/app, "@RESOURCES@/check.png" becomes "/opt/app/check.png".
    text.replace(QStringLiteral("@RESOURCES@"), QFileInfo(file).absolutePath());
    return text;
}

// QApplication takes ownership of the style.
void install_style() { QApplication::setStyle(new LineIconStyle(QStyleFactory::create(QStringLiteral("Fusion")))); }

void apply(Theme theme)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication, as under a plain QCoreApplication, there is nothing to style.
    if (application == nullptr)
        return;
    // The file is read on each call, so the comparison below also notices a sheet edited on disk.
    const QString text = load_style_sheet(theme);
    // Setting a style sheet re-polishes every widget; skip it when nothing changes.
    if (application->styleSheet() != text)
        application->setStyleSheet(text);
}

void show_in_startup_state(QWidget& window, StartupBehaviour behaviour)
{
    switch (behaviour) {
    case StartupBehaviour::MINIMIZED:
        window.showMinimized();
        return;
    case StartupBehaviour::MAXIMIZED:
        window.showMaximized();
        return;
    case StartupBehaviour::NORMAL:
        break;
    }
    // NORMAL ends here, as would a value outside the enumeration.
    window.showNormal();
}

} // namespace korvane::theme
