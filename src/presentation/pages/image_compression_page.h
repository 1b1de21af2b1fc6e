#pragma once

#include "domain/progress_record.h"
#include "presentation/pages/base_page.h"

#include <QVariant>

#include <functional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace korvane {

class AppContainer;
class DestinationSelector;
class FolderSelector;
class PageWorker;

// Estimates and runs the compression of the chosen source folders into an output folder.
// The page runs its worker itself, outside the operation queue, with a copy of the stored
// settings carrying the values of its controls (the stored settings stay as they are).
// One run at a time: a second start while a worker runs is refused. GUI thread only.
class ImageCompressionPage final : public BasePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageCompressionPage)

public:
    using ProgressCallback = std::function<void(const ProgressRecord&)>;

    explicit ImageCompressionPage(AppContainer& container, ProgressCallback progress_callback = {},
                                  QWidget* parent = nullptr);

    bool is_running() const;

    FolderSelector* source_selector() const { return _sources; }
    DestinationSelector* output_selector() const { return _output; }
    QSpinBox* quality_box() const { return _quality; }
    QCheckBox* resize_box() const { return _resize; }
    QCheckBox* convert_png_box() const { return _convert_png; }
    QCheckBox* convert_heic_box() const { return _convert_heic; }
    QCheckBox* keep_exif_box() const { return _keep_exif; }
    QPushButton* preview_button() const { return _preview; }
    QPushButton* compress_button() const { return _compress; }
    QPushButton* cancel_button() const { return _cancel; }

private:
    void start(bool preview_only);
    void cancel();
    void on_finished(const QVariant& result, bool preview_only);
    void on_error(const QString& message);

    AppContainer& _container;
    ProgressCallback _progress_callback;

    FolderSelector* _sources = nullptr;
    DestinationSelector* _output = nullptr;
    QSpinBox* _quality = nullptr;
    QCheckBox* _resize = nullptr;
    QCheckBox* _convert_png = nullptr;
    QCheckBox* _convert_heic = nullptr;
    QCheckBox* _keep_exif = nullptr;
    QPushButton* _preview = nullptr;
    QPushButton* _compress = nullptr;
    QPushButton* _cancel = nullptr;

    // Holds the one run allowed at a time.
    PageWorker* _runner = nullptr;
};

} // namespace korvane
