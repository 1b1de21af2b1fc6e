#pragma once

#include "presentation/components/folder_selector.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace korvane {

// Chooses what a scan walks: the whole computer, ticked drives or listed folders. Only the
// group that belongs to the chosen scope is shown. The drive check boxes are made once,
// from the drives present when the selector is built; the whole-computer scope asks the
// system again on every call so that a drive attached since is still scanned.
// GUI thread only.
class ScanSourceSelector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanSourceSelector)

public:
    explicit ScanSourceSelector(QWidget* parent = nullptr);

    // The roots to scan for the chosen scope; empty when the drives scope has none ticked.
    QStringList get_sources() const;
    QStringList folders() const;

    void set_folder_chooser(FolderChooser chooser);
    // Chooses the folders scope with these folders listed: a tool whose results the user
    // acts on starts with a folder of theirs, not the whole computer.
    void start_with_folders(const QStringList& folders);

    QComboBox* scope_box() const { return _scope; }
    QGroupBox* drives_group() const { return _drives_group; }
    QGroupBox* folders_group() const { return _folders_group; }

private:
    struct DriveBox {
        QString root;
        QCheckBox* box;
    };

    QString scope() const;
    void show_scope_groups();

    QComboBox* _scope = nullptr;
    QGroupBox* _drives_group = nullptr;
    QGroupBox* _folders_group = nullptr;
    FolderSelector* _folders = nullptr;
    QVector<DriveBox> _drive_boxes;
};

} // namespace korvane
