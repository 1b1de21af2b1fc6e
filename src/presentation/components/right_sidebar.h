#pragma once

#include "domain/progress_record.h"
#include "presentation/pages/page_worker.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QFormLayout;
class QLabel;
class QProgressBar;
class QSpacerItem;
class QToolButton;

namespace korvane {

// The progress panel: two bars and a column of named values showing the latest progress
// record of whatever operation reports one. A value whose keys a record lacks keeps its
// text, so figures from earlier records stay until replaced. A row appears only once the
// operation reports it, so a download does not show a cleaner's "Deleted Files". GUI
// thread only. Folds to a thin strip with only its handle when nothing runs; the handle
// opens and folds it by hand.
class RightSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit RightSidebar(QWidget* parent = nullptr);

    void set_collapsed(bool collapsed);
    bool is_collapsed() const { return _collapsed; }
    QToolButton* handle() const { return _handle; }

    void update_progress(const ProgressRecord& record);
    void reset();
    // A run's account: a fresh run clears the figures of the one before; the end writes
    // the outcome into the Status row, and a completed run fills both bars.
    void begin_run(bool continues_previous);
    void end_run(RunEnd end);

    // For tests and for the window: the current text of a row by its key, and the bars.
    QString value(const QString& row_key) const;
    bool shows_row(const QString& row_key) const;
    QProgressBar* overall_bar() const { return _overall_bar; }
    QProgressBar* file_bar() const { return _file_bar; }

private:
    void set_row(const char* row_key, const QString& text);
    static void set_row_visible(QFormLayout* form, QLabel* value, bool visible);

    QWidget* _body = nullptr;
    QToolButton* _handle = nullptr;
    QSpacerItem* _fold_space = nullptr;
    bool _collapsed = false;
    QProgressBar* _overall_bar = nullptr;
    QProgressBar* _file_bar = nullptr;
    QFormLayout* _form = nullptr;
    QHash<QString, QLabel*> _rows;
};

} // namespace korvane
