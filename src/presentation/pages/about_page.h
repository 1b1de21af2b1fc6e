#pragma once

#include "domain/entities/update_records.h"
#include "presentation/pages/base_page.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvane {

class AppContainer;
class UpdateService;

// What the program is and who makes it, and a view of the update service: it starts
// checks by hand and mirrors every check, including the one the window starts at
// start-up. GUI thread only.
class AboutPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutPage)

public:
    explicit AboutPage(AppContainer& container, QWidget* parent = nullptr);

    bool has_refresh() const override { return true; }
    void refresh() override;

    QLabel* info_label() const { return _info; }
    QLabel* current_version_label() const { return _current_version; }
    QPushButton* check_button() const { return _check; }
    QProgressBar* busy_bar() const { return _busy; }
    QLabel* badge() const { return _badge; }
    QLabel* latest_version_label() const { return _latest_version; }
    QPushButton* download_button() const { return _download; }

private:
    void on_check_started();
    void on_check_finished(const UpdateCheckResult& result);
    void on_check_failed(const QString& reason);
    void show_result(const UpdateCheckResult& result);
    void set_badge_style(const QString& style_name);
    void download();

    UpdateService& _updates;
    QLabel* _info = nullptr;
    QLabel* _current_version = nullptr;
    QPushButton* _check = nullptr;
    // Set while a check the user asked for runs: only that one reports a failure.
    bool _asked = false;
    QProgressBar* _busy = nullptr;
    QLabel* _badge = nullptr;
    QLabel* _latest_version = nullptr;
    QPushButton* _download = nullptr;
    QString _pending_download;
};

} // namespace korvane
