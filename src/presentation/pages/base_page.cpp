/*
 * Builds the header that pages share, before a derived constructor's body runs, so whatever a page
 * appends to the content layout lands below the title and the optional subtitle.
 */
#include "presentation/pages/base_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

BasePage::BasePage(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), _content_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("appPage"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    _content_layout->setContentsMargins(24, 24, 24, 24);
    auto* title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    _content_layout->addWidget(title_label);
    if (!subtitle.isEmpty()) {
        auto* subtitle_label = new QLabel(subtitle, this);
        subtitle_label->setObjectName(QStringLiteral("pageSubtitle"));
        subtitle_label->setWordWrap(true);
        _content_layout->addWidget(subtitle_label);
    }
}

} // namespace korvane
