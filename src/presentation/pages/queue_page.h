#pragma once

#include "presentation/pages/base_page.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace korvane {

class AppContainer;

// The state of the single-operation queue, the unfinished tasks and the resumable
// checkpoints; can cancel the running operation. Rebuilt on every show.
class QueuePage final : public BasePage {
    Q_OBJECT

public:
    explicit QueuePage(AppContainer& container, QWidget* parent = nullptr);

    bool has_refresh() const override { return true; }
    void refresh() override;

    QLabel* status_label() const { return _status; }
    QTableWidget* table() const { return _table; }
    QPushButton* cancel_button() const { return _cancel; }
    QPushButton* resume_button() const { return _resume; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_resumable();

    AppContainer& _container;
    QLabel* _status;
    QTableWidget* _table;
    QPushButton* _cancel;
    QPushButton* _resume;
};

} // namespace korvane
