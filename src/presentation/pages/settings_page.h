#pragma once

#include "presentation/pages/base_page.h"

#include <QList>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class QSpinBox;

namespace korvane {

class AppContainer;

// The few preferences a user may change, plus some values shown for reference. Reads the
// settings once, when built; "Save Settings" writes the whole record back through the
// settings service and applies the theme at once. GUI thread only.
class SettingsPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPage)

public:
    static constexpr int MIN_PARALLEL_DOWNLOADS = 1;
    static constexpr int MAX_PARALLEL_DOWNLOADS = 10;
    static constexpr int MAX_SPEED_LIMIT_KBPS = 102400;

    explicit SettingsPage(AppContainer& container, QWidget* parent = nullptr);

    QComboBox* startup_box() const { return _startup; }
    QComboBox* theme_box() const { return _theme; }
    QComboBox* language_box() const { return _language; }
    QSpinBox* parallel_downloads_box() const { return _parallel_downloads; }
    QSpinBox* speed_limit_box() const { return _speed_limit; }
    QPushButton* save_button() const { return _save; }
    // The rows of the "Download Tools" card: yt-dlp, FFmpeg, FFprobe, JavaScript runtime.
    const QList<QLabel*>& tool_labels() const { return _tool_labels; }
    QLabel* tool_advice_label() const { return _tool_advice; }

    void save();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    // Two columns of cards where they fit, one where they do not.
    void arrange_cards();
    // Fills the "Download Tools" card from the programs' answers, read once per run off
    // the GUI thread.
    void show_tools();

    AppContainer& _container;
    QLabel* _output_folder = nullptr;
    QComboBox* _startup = nullptr;
    QComboBox* _theme = nullptr;
    QComboBox* _language = nullptr;
    QSpinBox* _parallel_downloads = nullptr;
    QSpinBox* _speed_limit = nullptr;
    QLabel* _worker_threads = nullptr;
    QLabel* _gpu = nullptr;
    QLabel* _jpeg_quality = nullptr;
    QLabel* _download_storage = nullptr;
    QPushButton* _save = nullptr;
    QGridLayout* _grid = nullptr;
    QList<QFrame*> _cards;
    QList<QLabel*> _tool_labels;
    QLabel* _tool_advice = nullptr;
    bool _tools_asked = false;
    int _columns = 0;
};

} // namespace korvane
