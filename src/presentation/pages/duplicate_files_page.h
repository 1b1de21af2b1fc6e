#pragma once

#include "domain/entities/duplicate_group.h"
#include "domain/progress_record.h"
#include "infrastructure/filesystem/file_categories.h"
#include "presentation/pages/base_page.h"

#include <QHash>
#include <QImage>
#include <QMultiHash>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QResizeEvent;
class QPushButton;
class QScrollArea;

namespace korvane {

class AppContainer;
class BaseWorker;
class ElidedLabel;
class PageWorker;
class ScanSourceSelector;
class ThumbnailLoader;

// Finds duplicate files in the chosen sources and categories, shows each group as a card
// and moves the ticked copies to the trash. Which copy "Select Duplicates" and "Delete All"
// keep follows the keep rule shown beside them, remembered between runs; look-alikes are
// marked only when the user asks. A file shown in two cards (a picture with copies and
// look-alikes) has one tick. Trashed rows leave at once; what the service refused to trash
// (the copy kept changed since the scan) stays, and the result says why. The page runs its
// workers itself, outside the operation queue. GUI thread only.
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
    // The keep rule (its item data is the stored rule text) and "look-alikes too".
    QComboBox* keep_rule_box() const { return _keep_rule; }
    QCheckBox* select_lookalikes_box() const { return _select_lookalikes; }
    QProgressBar* progress_bar() const { return _progress; }
    // What the last scan found, on the page itself.
    QLabel* status_label() const { return _status; }

    // The drawn cards: header texts in card order, and the row widgets of a path in the
    // first card that shows it (null when no card shows that path).
    QStringList card_titles() const;
    QCheckBox* check_box(const QString& path) const;
    ElidedLabel* row_label(const QString& path) const;
    QPushButton* row_delete_button(const QString& path) const;
    // What tells the copies apart, under the path: "{width} × {height} · {size} · {date}".
    QLabel* row_details(const QString& path) const;
    // The "Keep" mark of the path's first row: shown on the copies that stay when some
    // copy of their group is ticked.
    QLabel* row_keep_mark(const QString& path) const;
    // The path's first row's picture; null for a row without one (not a picture).
    QLabel* row_thumbnail(const QString& path) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Row {
        QCheckBox* box = nullptr;
        ElidedLabel* label = nullptr;
        QLabel* details = nullptr;
        QPushButton* remove = nullptr;
        QLabel* keep = nullptr;
        QLabel* thumbnail = nullptr;
        int group = 0;
    };

    QVector<DuplicateFileCategory> ticked_categories() const;
    void start_scan();
    void run_scan(const QStringList& sources, const QVector<DuplicateFileCategory>& categories);
    // Stops the scan or the deletion that runs, whichever it is.
    void cancel_run();
    void show_progress(const ProgressRecord& record);
    void on_scan_finished(const QVariant& result);
    void on_worker_error(const QString& message);

    DuplicateKeepStrategy keep_rule() const;
    void remember_keep_rule();
    void set_ticked(const QString& path, bool ticked);
    // Shows "Keep" on the rows of group `index` that stay.
    void mark_kept_rows(int index);
    void show_thumbnail(const QString& path, const QImage& image);
    void select_duplicates();
    void delete_selected();
    void delete_one(const QString& path);
    void delete_all_duplicates();
    void start_delete(const QStringList& paths);
    // Shows the "Busy" box and answers true while a delete worker still runs.
    bool refuse_second_delete();
    void launch_delete(BaseWorker* worker, bool delete_all);
    void on_delete_finished(const QVariant& result, bool delete_all);
    // Takes trashed files out of the groups; a group left with one file goes.
    void drop_trashed(const QStringList& moved);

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
    void size_results_area();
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
    int _five_rows_height = 0;
    QComboBox* _keep_rule = nullptr;
    QCheckBox* _select_lookalikes = nullptr;
    QPushButton* _select_duplicates = nullptr;
    QPushButton* _delete_selected = nullptr;
    QLabel* _status = nullptr;
    ThumbnailLoader* _thumbnails = nullptr;

    QVector<DuplicateGroup> _groups;
    // The roots of the scan that found them, for the "original folder" rule.
    QStringList _scanned_sources;
    static constexpr int CARDS_PER_BLOCK = 50;
    // The paths whose box is ticked, drawn or not.
    QSet<QString> _ticked;
    // One per card drawn, in group order: the groups from the first that have their card.
    QVector<QLabel*> _card_titles;
    // Rebuilt with the cards; a path shown in two cards has a row in each.
    QMultiHash<QString, Row> _rows;
    // The thumbnails decoded for this scan's rows, by path.
    QHash<QString, QPixmap> _thumbnail_cache;

    // Each is null when none runs; forgotten when its thread ends.
    // A scan and a deletion may overlap for a moment: the rescan that follows a deletion
    // starts while the deletion's thread is still ending.
    PageWorker* _scan_runner = nullptr;
    PageWorker* _delete_runner = nullptr;
    bool _busy = false;
    // The user asked the scan under way to stop.
    bool _scan_cancelled = false;
    bool _delete_cancelled = false;
};

} // namespace korvane
