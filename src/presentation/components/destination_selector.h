#pragma once

#include "presentation/components/folder_selector.h"

#include <QString>
#include <QWidget>

namespace korvane {

class ElidedLabel;

// One destination folder: a label, the chosen path (or "Not selected") and "Browse".
// The path is kept apart from the shown text, so the placeholder can never be mistaken
// for a folder. GUI thread only.
class DestinationSelector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestinationSelector)

public:
    explicit DestinationSelector(const QString& label = QStringLiteral("Destination"), QWidget* parent = nullptr);

    // The chosen folder, or the empty text while nothing is chosen.
    QString path() const { return _path; }
    void set_path(const QString& path);

    void set_folder_chooser(FolderChooser chooser);

    // The path as shown: cut in the middle when long, with its `placeholder` property true
    // while nothing is chosen.
    ElidedLabel* path_label() const { return _path_label; }

private:
    void browse();

    ElidedLabel* _path_label = nullptr;
    QString _path;
    FolderChooser _choose_folder;
};

} // namespace korvane
