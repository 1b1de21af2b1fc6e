#include "presentation/components/folder_selector.h"

#include "domain/readable_text.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace korvane {

QString choose_folder_with_system_dialog(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

FolderSelector::FolderSelector(const QString& label, QWidget* parent)
    : QWidget(parent), _choose_folder(choose_folder_with_system_dialog)
{
    auto* layout = new QVBoxLayout(this);
    // The host page or group box already pads its content.
    layout->setContentsMargins(0, 0, 0, 0);

    if (!label.isEmpty())
        layout->addWidget(new QLabel(label, this));

    auto* buttons = new QHBoxLayout;
    auto* add_button = new QPushButton(QStringLiteral("Add Folder"), this);
    auto* remove_button = new QPushButton(QStringLiteral("Remove"), this);
    buttons->addWidget(add_button);
    buttons->addWidget(remove_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    _list = new QListWidget(this);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long path keeps its start and its folder name; the tooltip has all of it.
    _list->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(_list);

    connect(add_button, &QPushButton::clicked, this, &FolderSelector::add_folder);
    connect(remove_button, &QPushButton::clicked, this, &FolderSelector::remove_selected);
}

QStringList FolderSelector::folders() const
{
    QStringList result;
    result.reserve(_list->count());
    for (int row = 0; row < _list->count(); ++row)
        result.append(_list->item(row)->data(Qt::UserRole).toString());
    return result;
}

void FolderSelector::set_folders(const QStringList& folders)
{
    _list->clear();
    for (const QString& folder : folders)
        add_row(folder);
}

void FolderSelector::set_folder_chooser(FolderChooser chooser) { _choose_folder = std::move(chooser); }

void FolderSelector::add_folder()
{
    const QString folder = _choose_folder(this, QStringLiteral("Select Folder"));
    if (folder.isEmpty())
        return;
    // Exact text only: the same folder written another way is the user's to tidy up.
    if (folders().contains(folder, Qt::CaseSensitive))
        return;
    add_row(folder);
}

void FolderSelector::add_row(const QString& folder)
{
    // The row shows the folder readably and keeps its exact name, which may hold bytes
    // that are not UTF-8, for the scan.
    auto* item = new QListWidgetItem(readable_text(folder), _list);
    item->setData(Qt::UserRole, folder);
    item->setToolTip(item->text());
}

void FolderSelector::remove_selected() { qDeleteAll(_list->selectedItems()); }

} // namespace korvane
