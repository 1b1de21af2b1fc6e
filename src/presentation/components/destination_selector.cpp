#include "presentation/components/destination_selector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <utility>

namespace korvane {

DestinationSelector::DestinationSelector(const QString& label, QWidget* parent)
    : QWidget(parent), _choose_folder(choose_folder_with_system_dialog)
{
    auto* layout = new QHBoxLayout(this);
    // The host page already pads its content.
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(label, this));

    _path_label = new QLabel(this);
    _path_label->setObjectName(QStringLiteral("mutedLabel"));
    layout->addWidget(_path_label, 1);

    auto* browse_button = new QPushButton(QStringLiteral("Browse"), this);
    layout->addWidget(browse_button);

    connect(browse_button, &QPushButton::clicked, this, &DestinationSelector::browse);
    set_path(QString());
}

void DestinationSelector::set_path(const QString& path)
{
    _path = path;
    _path_label->setText(path.isEmpty() ? QStringLiteral("Not selected") : path);
}

void DestinationSelector::set_folder_chooser(FolderChooser chooser) { _choose_folder = std::move(chooser); }

void DestinationSelector::browse()
{
    const QString folder = _choose_folder(this, QStringLiteral("Select Destination"));
    if (!folder.isEmpty())
        set_path(folder);
}

} // namespace korvane
