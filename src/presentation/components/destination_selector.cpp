/*
 * Shows one chosen folder and lets the user replace it. A click on Browse runs the stored chooser,
 * and a non-empty answer goes through set_path, which updates the kept path, the shown text and
 * its styling together.
 */
#include "presentation/components/destination_selector.h"

#include "presentation/components/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

#include <utility>

namespace korvane {

DestinationSelector::DestinationSelector(const QString& label, QWidget* parent)
    : QWidget(parent), _choose_folder(choose_folder_with_system_dialog)
{
    auto* layout = new QHBoxLayout(this);
    // The host page already pads its content.
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(label, this));

    _path_label = new ElidedLabel(this);
    _path_label->setObjectName(QStringLiteral("pathLabel"));
    layout->addWidget(_path_label, 1);

    auto* browse_button = new QPushButton(QStringLiteral("Browse"), this);
    layout->addWidget(browse_button);

    connect(browse_button, &QPushButton::clicked, this, &DestinationSelector::browse);
    // Comes after the label is made, because set_path writes to it; this gives the selector its
    // empty state.
    set_path(QString());
}

void DestinationSelector::set_path(const QString& path)
{
    _path = path;
    _path_label->set_full_text(path.isEmpty() ? QStringLiteral("Not selected") : path);
    // The style sheet greys the placeholder and draws a chosen folder as normal text.
    _path_label->setProperty("placeholder", QVariant(path.isEmpty()));
    // Qt does not re-evaluate style sheet property selectors when a property changes, so the style
    // is taken off and applied again.
    _path_label->style()->unpolish(_path_label);
    _path_label->style()->polish(_path_label);
}

void DestinationSelector::set_folder_chooser(FolderChooser chooser) { _choose_folder = std::move(chooser); }

void DestinationSelector::browse()
{
    const QString folder = _choose_folder(this, QStringLiteral("Select Destination"));
    // An empty answer keeps the earlier choice: with "/a" chosen, the path stays "/a".
    if (!folder.isEmpty())
        set_path(folder);
}

} // namespace korvane
