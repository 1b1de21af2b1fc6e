/*
 * Declares a page with two tables, one tab each, read through the container's history service;
 * showing the page and confirming a clear both end in refresh(), which refills the two together.
 */
#pragma once

#include "presentation/pages/base_page.h"

class QPushButton;
class QTabWidget;
class QTableWidget;

namespace korvane {

class AppContainer;

// Completed operations and completed downloads; can clear the operation history.
// Rebuilt on every show.
class HistoryPage final : public BasePage {
    Q_OBJECT

public:
    explicit HistoryPage(AppContainer& container, QWidget* parent = nullptr);

    bool has_refresh() const override { return true; }
    void refresh() override;

    QTableWidget* operations_table() const { return _operations; }
    QTableWidget* downloads_table() const { return _downloads; }
    QPushButton* clear_button() const { return _clear; }
    QTabWidget* tabs() const { return _tabs; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clear_history();

    // Held by reference and used on each refresh, so the container must outlive the page.
    AppContainer& _container;
    QTableWidget* _operations;
    QTableWidget* _downloads;
    QPushButton* _clear;
    QTabWidget* _tabs;
};

} // namespace korvane
