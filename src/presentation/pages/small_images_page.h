#pragma once

#include "domain/entities/small_image_records.h"
#include "domain/progress_record.h"
#include "presentation/pages/base_page.h"

#include <QVariant>
#include <QVector>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace korvane {

class AppContainer;
class DestinationSelector;
class ScanSourceSelector;
class PageWorker;

// Finds images within a pixel threshold and, with "Scan & Move", moves them into a
// destination folder once the user has agreed to the move of exactly the files listed.
// Images whose size cannot be read are listed apart and never moved. The page runs its
// workers itself, outside the operation queue; one run at a time, a second start while a
// worker runs is refused. GUI thread only.
class SmallImagesPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmallImagesPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit SmallImagesPage(AppContainer& container, ProgressCallback progress_callback = {},
                             QWidget* parent = nullptr);

    bool is_running() const;
    const QVector<SmallImageEntry>& entries() const { return _entries; }
    const QVector<SmallImageEntry>& unreadable() const { return _unreadable; }

    ScanSourceSelector* source_selector() const { return _sources; }
    DestinationSelector* destination_selector() const { return _destination; }
    QSpinBox* max_width_box() const { return _max_width; }
    QSpinBox* max_height_box() const { return _max_height; }
    QLabel* found_label() const { return _found; }
    QLabel* moved_label() const { return _moved; }
    QLabel* unreadable_label() const { return _unreadable_count; }
    QPushButton* scan_button() const { return _scan; }
    QPushButton* scan_move_button() const { return _scan_move; }
    QPushButton* cancel_button() const { return _cancel; }
    QProgressBar* progress_bar() const { return _progress; }
    QTableWidget* table() const { return _table; }
    // True until every row of the table has its thumbnail (or its dash).
    bool thumbnails_pending() const { return _next_thumbnail < _entries.size(); }

private:
    void start(bool move);
    void cancel();
    void confirm_and_move();
    void on_progress(const ProgressRecord& record);
    void on_scanned(const QVariant& result, bool move);
    void on_moved(const QVariant& result);
    void on_error(const QString& message);
    void fill_table();
    void load_thumbnails_later();

    AppContainer& _container;
    ProgressCallback _progress_callback;

    ScanSourceSelector* _sources = nullptr;
    DestinationSelector* _destination = nullptr;
    QSpinBox* _max_width = nullptr;
    QSpinBox* _max_height = nullptr;
    QLabel* _found = nullptr;
    QLabel* _moved = nullptr;
    QLabel* _unreadable_count = nullptr;
    QPushButton* _scan = nullptr;
    QPushButton* _scan_move = nullptr;
    QPushButton* _cancel = nullptr;
    QProgressBar* _progress = nullptr;
    QTableWidget* _table = nullptr;

    QVector<SmallImageEntry> _entries;
    QVector<SmallImageEntry> _unreadable;
    // The destination the listed entries are to be moved to, and whether the user asked
    // the run under way to stop (a stopped scan moves nothing).
    QString _move_destination;
    bool _cancel_asked = false;
    // A "Scan & Move" whose scan found files: the question is asked once the scan has ended.
    bool _move_pending = false;
    // The row whose thumbnail comes next, and which filling of the table that is for: a
    // new filling makes the turns still due of the one before it come to nothing.
    int _next_thumbnail = 0;
    quint64 _filling = 0;
    // Holds the one run allowed at a time.
    PageWorker* _runner = nullptr;
};

} // namespace korvane
