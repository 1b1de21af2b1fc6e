#pragma once

#include "domain/entities/duplicate_group.h"
#include "domain/progress_record.h"
#include "infrastructure/filesystem/file_categories.h"
#include "presentation/pages/base_page.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace korvane {

class AppContainer;
class BaseWorker;
class ElidedLabel;
class PageWorker;
class ScanSourceSelector;

// Finds duplicate files in the chosen sources and categories, shows each group as a card
// and moves the ticked copies to the trash. The page runs its workers itself, outside
// the operation queue, and rescans after every deletion so that the cards always show what
// is on disk. GUI thread only.
class DuplicateFilesPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DuplicateFilesPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit DuplicateFilesPage(AppContainer& container, ProgressCallback progress_callback = {},
                                QWidget* parent = nullptr);

    // A scan or a delete (and the rescan it leads to) is under way.
    bool is_busy() const { return _busy; }
    int group_count() const { return static_cast<int>(_groups.size()); }
    const QVector<DuplicateGroup>& groups() const { return _groups; }

    ScanSourceSelector* source_selector() const { return _sources; }
    QCheckBox* category_box(DuplicateFileCategory category) const;
    QCheckBox* perceptual_box() const { return _perceptual; }
    QPushButton* scan_button() const { return _scan; }
    // Stops a scan under way; enabled only while one runs.
    QPushButton* cancel_button() const { return _cancel; }
    QPushButton* delete_all_button() const { return _delete_all; }
    QPushButton* select_duplicates_button() const { return _select_duplicates; }
    QPushButton* delete_selected_button() const { return _delete_selected; }
    QProgressBar* progress_bar() const { return _progress; }

    // The drawn cards: header texts in card order, and the row widgets of a path (null when
    // no card shows that path).
    QStringList card_titles() const;
    QCheckBox* check_box(const QString& path) const;
    ElidedLabel* row_label(const QString& path) const;
    QPushButton* row_delete_button(const QString& path) const;

private:
    struct Row {
        QCheckBox* box = nullptr;
        ElidedLabel* label = nullptr;
        QPushButton* remove = nullptr;
    };

    QVector<DuplicateFileCategory> ticked_categories() const;
    void start_scan();
    void run_scan(const QStringList& sources, const QVector<DuplicateFileCategory>& categories, bool announce);
    void cancel_scan();
    void on_scan_finished(const QVariant& result, bool announce);
    void on_worker_error(const QString& message);

    void select_duplicates();
    void delete_selected();
    void delete_one(const QString& path);
    void delete_all_duplicates();
    void start_delete(const QStringList& paths);
    // Shows the "Busy" box and answers true while a delete worker still runs.
    bool refuse_second_delete();
    void launch_delete(BaseWorker* worker, bool delete_all);
    void on_delete_finished(const QVariant& result, bool delete_all);
    void rescan();

    static QWidget* new_card_list();
    void show_card_list(QWidget* list);
    void clear_cards();
    void draw_cards();
    int drawn_groups() const { return static_cast<int>(_card_titles.size()); }
    void draw_next_block();
    // Group `number` (from 1) as a card, with its rows entered in the page's maps.
    QFrame* make_card(int number, const DuplicateGroup& group, QWidget* parent);
    void draw_more_if_near_end();
    // Gives the result area the height of five card rows, whatever the window's size.
    void keep_five_rows_in_view();
    void set_busy(bool busy);
    void update_buttons();

    AppContainer& _container;
    ProgressCallback _progress_callback;

    // In the order the grid shows them.
    QVector<std::pair<DuplicateFileCategory, QCheckBox*>> _category_boxes;
    ScanSourceSelector* _sources = nullptr;
    QCheckBox* _perceptual = nullptr;
    QPushButton* _scan = nullptr;
    QPushButton* _cancel = nullptr;
    QPushButton* _delete_all = nullptr;
    QProgressBar* _progress = nullptr;
    QScrollArea* _cards_scroll = nullptr;
    QPushButton* _select_duplicates = nullptr;
    QPushButton* _delete_selected = nullptr;

    QVector<DuplicateGroup> _groups;
    static constexpr int CARDS_PER_BLOCK = 50;
    // The paths whose box is ticked, drawn or not.
    QSet<QString> _ticked;
    // One per card drawn, in group order: the groups from the first that have their card.
    QVector<QLabel*> _card_titles;
    // Rebuilt with the cards; a path shown twice keeps its last row.
    QHash<QString, Row> _rows;

    // Each is null when none runs; forgotten when its thread ends.
    // A scan and a deletion may overlap for a moment: the rescan that follows a deletion
    // starts while the deletion's thread is still ending.
    PageWorker* _scan_runner = nullptr;
    PageWorker* _delete_runner = nullptr;
    bool _busy = false;
    // The user asked the scan under way to stop.
    bool _scan_cancelled = false;
};

} // namespace korvane
