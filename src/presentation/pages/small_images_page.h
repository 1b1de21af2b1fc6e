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
// destination folder. The page runs its worker itself, outside the operation queue; one
// run at a time, a second start while a worker runs is refused. GUI thread only.
class SmallImagesPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmallImagesPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit SmallImagesPage(AppContainer& container, ProgressCallback progress_callback = {},
                             QWidget* parent = nullptr);

    bool is_running() const;
    const QVector<SmallImageEntry>& entries() const { return _entries; }

    ScanSourceSelector* source_selector() const { return _sources; }
    DestinationSelector* destination_selector() const { return _destination; }
    QSpinBox* max_width_box() const { return _max_width; }
    QSpinBox* max_height_box() const { return _max_height; }
    QLabel* found_label() const { return _found; }
    QLabel* moved_label() const { return _moved; }
    QPushButton* scan_button() const { return _scan; }
    QPushButton* scan_move_button() const { return _scan_move; }
    QProgressBar* progress_bar() const { return _progress; }
    QTableWidget* table() const { return _table; }
    // True until every row of the table has its thumbnail (or its dash).
    bool thumbnails_pending() const { return _next_thumbnail < _entries.size(); }

private:
    void start(bool move);
    void on_progress(const ProgressRecord& record);
    void on_finished(const QVariant& result);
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
    QPushButton* _scan = nullptr;
    QPushButton* _scan_move = nullptr;
    QProgressBar* _progress = nullptr;
    QTableWidget* _table = nullptr;

    QVector<SmallImageEntry> _entries;
    // The row whose thumbnail comes next, and which filling of the table that is for: a
    // new filling makes the turns still due of the one before it come to nothing.
    int _next_thumbnail = 0;
    quint64 _filling = 0;
    // Holds the one run allowed at a time.
    PageWorker* _runner = nullptr;
};

} // namespace korvane
