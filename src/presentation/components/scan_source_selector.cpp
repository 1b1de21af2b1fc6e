#include "presentation/components/scan_source_selector.h"

#include "presentation/components/flow_layout.h"

#include "infrastructure/filesystem/drives.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <utility>

namespace korvane {
namespace {

// The scopes as the drop-down carries them in its item data.
const QLatin1String SCOPE_ENTIRE("entire");
const QLatin1String SCOPE_DRIVES("drives");
const QLatin1String SCOPE_FOLDERS("folders");

constexpr int FOLDER_LIST_MAX_HEIGHT = 120;
// Two folders stay readable however little room the page has; fewer would hide that the
// list holds more than one.
constexpr int FOLDER_LIST_MIN_HEIGHT = 64;

} // namespace

ScanSourceSelector::ScanSourceSelector(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* scope_row = new QHBoxLayout;
    scope_row->addWidget(new QLabel(QStringLiteral("Scan Scope:"), this));
    _scope = new QComboBox(this);
    _scope->addItem(QStringLiteral("Entire Computer"), QString(SCOPE_ENTIRE));
    _scope->addItem(QStringLiteral("Selected Drives"), QString(SCOPE_DRIVES));
    _scope->addItem(QStringLiteral("Selected Folders"), QString(SCOPE_FOLDERS));
    _scope->setCurrentIndex(0);
    scope_row->addWidget(_scope);
    scope_row->addStretch();
    layout->addLayout(scope_row);

    _drives_group = new QGroupBox(QStringLiteral("Drives"), this);
    // Wraps onto more rows when there are more drives than fit side by side.
    auto* drives_row = new FlowLayout(_drives_group, true);
    const QStringList roots = get_available_drives();
    for (const QString& root : roots) {
        auto* box = new QCheckBox(root, _drives_group);
        drives_row->addWidget(box);
        _drive_boxes.append(DriveBox{root, box});
    }
    layout->addWidget(_drives_group);

    _folders_group = new QGroupBox(QStringLiteral("Folders"), this);
    auto* folders_layout = new QVBoxLayout(_folders_group);
    // The group's title names the list, so the list goes without a label of its own.
    _folders = new FolderSelector(QString(), _folders_group);
    // A few folders are listed at a time (the list scrolls past them): the pages that
    // use this selector need their height for the results below it.
    _folders->list()->setMaximumHeight(FOLDER_LIST_MAX_HEIGHT);
    _folders->list()->setMinimumHeight(FOLDER_LIST_MIN_HEIGHT);
    folders_layout->addWidget(_folders);
    layout->addWidget(_folders_group);

    connect(_scope, qOverload<int>(&QComboBox::currentIndexChanged), this, &ScanSourceSelector::show_scope_groups);
    show_scope_groups();
}

QStringList ScanSourceSelector::get_sources() const
{
    const QString chosen = scope();
    if (chosen == SCOPE_DRIVES) {
        // The boxes were made in the system's drive-letter order, so this keeps it.
        QStringList ticked;
        for (const DriveBox& drive : _drive_boxes) {
            if (drive.box->isChecked())
                ticked.append(drive.root);
        }
        return ticked;
    }
    if (chosen == SCOPE_FOLDERS)
        return _folders->folders();
    return get_whole_computer_roots();
}

QStringList ScanSourceSelector::folders() const { return _folders->folders(); }

void ScanSourceSelector::set_folder_chooser(FolderChooser chooser) { _folders->set_folder_chooser(std::move(chooser)); }

void ScanSourceSelector::start_with_folders(const QStringList& folders)
{
    _scope->setCurrentIndex(_scope->findData(QString(SCOPE_FOLDERS)));
    _folders->set_folders(folders);
}

QString ScanSourceSelector::scope() const { return _scope->currentData().toString(); }

void ScanSourceSelector::show_scope_groups()
{
    const QString chosen = scope();
    _drives_group->setVisible(chosen == SCOPE_DRIVES);
    _folders_group->setVisible(chosen == SCOPE_FOLDERS);
}

} // namespace korvane
