#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QListWidget;

namespace korvane {

// Asks the user for a folder under the given window title; the empty text means the
// user cancelled. The selectors take one so that tests can answer without a real dialog.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title)>;

// The system's folder chooser, the selectors' default.
QString choose_folder_with_system_dialog(QWidget* parent, const QString& title);

// An ordered list of folders with "Add Folder" and "Remove" buttons. Folders added through
// the button are never listed twice; set_folders takes its list as given, repeats and all,
// because it restores what a page held before. An empty label leaves the label out, for
// hosts that title the list themselves. GUI thread only.
class FolderSelector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderSelector)

public:
    explicit FolderSelector(const QString& label = QStringLiteral("Source Folders"), QWidget* parent = nullptr);

    QStringList folders() const;
    void set_folders(const QStringList& folders);

    void set_folder_chooser(FolderChooser chooser);

    QListWidget* list() const { return _list; }

private:
    void add_folder();
    void remove_selected();
    void add_row(const QString& folder);

    QListWidget* _list = nullptr;
    FolderChooser _choose_folder;
};

} // namespace korvane
