/*
 * Stacks a header, a scrolling list of entries and a footer, then changes how the entries look on
 * request. The constructor fills _buttons from NAV_ITEMS through build_navigation, and the public
 * methods find their entries in that list by page id. A click goes out as page_selected and
 * changes nothing here; the highlight comes back in through set_active. An entry starts disabled
 * and without highlight, so it needs set_available before it can be clicked.
 */
#include "presentation/components/sidebar.h"

#include "domain/app_version.h"
#include "presentation/components/navigation.h"
#include "presentation/icons/nav_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace korvane {

Sidebar::Sidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_header());

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(build_navigation());
    // The stretch factor hands spare height to the scroll area, so the header and footer stay in
    // place while the entries scroll.
    layout->addWidget(scroll, 1);

    layout->addWidget(build_footer());
}

QWidget* Sidebar::build_header()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(20, 22, 20, 14);
    layout->setSpacing(4);
    auto* title = new QLabel(QString::fromUtf8(APP_NAME), header);
    title->setObjectName(QStringLiteral("sidebarTitle"));
    auto* subtitle = new QLabel(QStringLiteral("Professional Suite"), header);
    subtitle->setObjectName(QStringLiteral("sidebarSubtitle"));
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return header;
}

QWidget* Sidebar::build_navigation()
{
    // Made without a parent because QScrollArea::setWidget takes ownership of it in the
    // constructor.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("sidebarNav"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(0);

    QString current_section;
    // A heading is added whenever the section differs from that of the entry before, so entries of
    // one section must stand together in NAV_ITEMS: sections A, A, B, A would give three headings,
    // two of them for A.
    for (const NavEntry& entry : NAV_ITEMS) {
        const QString section = QString::fromLatin1(entry.section);
        if (section != current_section) {
            if (!current_section.isEmpty())
                layout->addSpacing(6);
            auto* heading = new QLabel(section.toUpper(), host);
            heading->setObjectName(QStringLiteral("sidebarSection"));
            heading->setFixedHeight(heading->sizeHint().height());
            layout->addWidget(heading);
            current_section = section;
        }
        const QString page_id = QString::fromLatin1(entry.page_id);
        const QString icon_name = QString::fromLatin1(entry.icon);
        auto* button = new QPushButton(QStringLiteral("  ") + QString::fromLatin1(entry.label), host);
        button->setObjectName(QStringLiteral("navButton"));
        button->setIcon(icon(icon_name, 20, DEFAULT_ICON_COLOR));
        button->setIconSize(QSize(18, 18));
        button->setProperty("active", QStringLiteral("false"));
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(false);
        button->setToolTip(QString::fromLatin1(entry.label) + QStringLiteral(" is not available in this version yet."));
        // The highlight moves when the window shows the page, never on the click itself,
        // so it can never light an entry over another entry's page.
        connect(button, &QPushButton::clicked, this, [this, page_id] { Q_EMIT page_selected(page_id); });
        layout->addWidget(button);
        // The icon name is kept beside the button because set_active has to ask for the same
        // drawing in another colour.
        _buttons.append(Button{page_id, icon_name, button});
    }
    // Takes up the height left over, so that the entries stay packed at the top.
    layout->addStretch(1);
    return host;
}

QWidget* Sidebar::build_footer()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(20, 10, 20, 16);
    layout->setSpacing(2);
    auto* version = new QLabel(QStringLiteral("v") + QString::fromUtf8(APP_VERSION), footer);
    version->setObjectName(QStringLiteral("sidebarVersion"));
    layout->addWidget(version);
    return footer;
}

// Goes over all the buttons, which clears the earlier highlight without a record of where it was.
// An id that matches no entry leaves none highlighted.
void Sidebar::set_active(const QString& page_id)
{
    for (const Button& button : qAsConst(_buttons)) {
        const bool active = button.page_id == page_id;
        button.widget->setProperty("active", active ? QStringLiteral("true") : QStringLiteral("false"));
        // A dynamic property change is only seen by the style sheet after a re-polish.
        button.widget->style()->unpolish(button.widget);
        button.widget->style()->polish(button.widget);
        // The stroke colour is part of the drawing itself, so a new icon is needed for each state;
        // icon() caches by name, size and colour, which keeps repeated calls cheap.
        button.widget->setIcon(icon(button.icon, 20, active ? ACTIVE_ICON_COLOR : INACTIVE_ICON_COLOR));
    }
}

// An id without an entry is ignored, and a second call for the same id changes nothing.
void Sidebar::set_available(const QString& page_id)
{
    if (QPushButton* button = button_for(page_id)) {
        button->setEnabled(true);
        button->setToolTip(QString());
    }
}

// Returns null for an unknown id, so callers must test the result.
QPushButton* Sidebar::button_for(const QString& page_id) const
{
    for (const Button& button : _buttons) {
        if (button.page_id == page_id)
            return button.widget;
    }
    return nullptr;
}

} // namespace korvane
