/*
 * Collects source folders, an output folder and compression options, then hands them to a worker
 * that either estimates the savings or writes the compressed images. Both buttons lead to start(),
 * which checks the input, lays the control values over a copy of the stored settings and passes
 * the worker to the page's runner. The runner reports back through on_finished() or on_error(),
 * and the preview_only flag travels with the run so that the result is unpacked as the right type.
 */
#include "presentation/pages/image_compression_page.h"
#include "presentation/pages/error_box.h"

#include "app/container.h"
#include "domain/byte_size.h"
#include "domain/entities/image_compression_records.h"
#include "presentation/components/destination_selector.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/folder_selector.h"
#include "presentation/components/message_boxes.h"
#include "presentation/components/source_folders_check.h"
#include "presentation/pages/failure_summary.h"
#include "presentation/pages/page_worker.h"
#include "workers/image_compression_worker.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <utility>

namespace korvane {
namespace {

QString size_text(std::int64_t bytes) { return format_byte_size(static_cast<double>(bytes), ByteSizeTopUnit::TB); }

} // namespace

ImageCompressionPage::ImageCompressionPage(AppContainer& container, ProgressCallback progress_callback, QWidget* parent)
    : BasePage(QStringLiteral("Compress Images"),
               QStringLiteral("Compress JPEG, PNG, WEBP, BMP, TIFF, HEIC, and GIF images"), parent)
    , _container(container)
    , _progress_callback(std::move(progress_callback))
    , _runner(new PageWorker(this))
{
    // Read once to give the controls their first values; later changes to the stored settings do
    // not move them.
    const AppSettings settings = _container.settings();

    _sources = new FolderSelector(QStringLiteral("Source Folders"), this);
    _output = new DestinationSelector(QStringLiteral("Output Folder"), this);
    content_layout()->addWidget(_sources);
    content_layout()->addWidget(_output);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* form = new QFormLayout(options);
    _quality = new QSpinBox(options);
    // The range has to be set before the value, because setValue clamps to the range in force. A
    // new QSpinBox ends at 99, so a stored quality of 100 would otherwise come out as 99.
    _quality->setRange(1, 100);
    _quality->setValue(settings.image_quality);
    form->addRow(QStringLiteral("Quality:"), _quality);
    _resize = new QCheckBox(QStringLiteral("Resize large images"), options);
    _resize->setChecked(settings.image_resize_enabled);
    form->addRow(_resize);
    _convert_png = new QCheckBox(QStringLiteral("Convert PNG to JPG"), options);
    _convert_png->setChecked(settings.image_convert_png_to_jpg);
    form->addRow(_convert_png);
    _convert_heic = new QCheckBox(QStringLiteral("Convert HEIC to JPG"), options);
    _convert_heic->setChecked(settings.image_convert_heic);
    form->addRow(_convert_heic);
    _keep_exif = new QCheckBox(QStringLiteral("Keep EXIF metadata"), options);
    _keep_exif->setChecked(settings.image_keep_metadata);
    form->addRow(_keep_exif);
    content_layout()->addWidget(options);

    // Wraps onto a second row rather than cutting a button's text in a narrow window.
    auto* buttons = new FlowLayout;
    _preview = new QPushButton(QStringLiteral("Preview Savings"), this);
    _compress = new QPushButton(QStringLiteral("Compress"), this);
    _compress->setObjectName(QStringLiteral("primaryButton"));
    _cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(_preview);
    buttons->addWidget(_compress);
    buttons->addWidget(_cancel);
    content_layout()->addLayout(buttons);
    content_layout()->addStretch(1);

    // The lambdas fix the mode of each button. Connected directly, start() would take the checked
    // flag of clicked() as preview_only, and that is false for a plain button.
    connect(_preview, &QPushButton::clicked, this, [this] { start(true); });
    connect(_compress, &QPushButton::clicked, this, [this] { start(false); });
    connect(_cancel, &QPushButton::clicked, this, &ImageCompressionPage::cancel);
}

bool ImageCompressionPage::is_running() const { return _runner->is_running(); }

void ImageCompressionPage::start(bool preview_only)
{
    // A fresh copy, so options without a control here follow the stored settings as they are now,
    // while the five with a control are overwritten below.
    AppSettings settings = _container.settings();
    const QStringList sources = _sources->folders();
    // An empty selector falls back to the default output folder from the settings; the warning
    // about the output comes up only when both are empty.
    const QString output = _output->path().isEmpty() ? settings.default_output_folder : _output->path();
    if (sources.isEmpty() || output.isEmpty()) {
        message_boxes::warning(this, QStringLiteral("Validation"), QStringLiteral("Select sources and output folder."));
        return;
    }
    if (!confirm_source_folders(this, sources))
        return;
    // Two runs writing into one folder would race for the same output names.
    if (_runner->refuse_if_busy())
        return;
    settings.image_quality = _quality->value();
    settings.image_resize_enabled = _resize->isChecked();
    settings.image_convert_png_to_jpg = _convert_png->isChecked();
    settings.image_convert_heic = _convert_heic->isChecked();
    settings.image_keep_metadata = _keep_exif->isChecked();

    // Created after the last early return, so a refused or abandoned start leaves no worker behind
    // to free.
    auto* worker =
        new ImageCompressionWorker(sources, output, settings, _container.excluded_folders(), 0, preview_only);
    // The flag is captured by value, which ties each result to the mode its own run was started
    // in.
    _runner->start(
        worker, _progress_callback, [this, preview_only](const QVariant& result) { on_finished(result, preview_only); },
        [this](const QString& message) { on_error(message); });
}

void ImageCompressionPage::cancel() { _runner->cancel(); }

void ImageCompressionPage::on_finished(const QVariant& result, bool preview_only)
{
    if (preview_only) {
        // The type must match what the worker put in the variant: on a mismatch value() gives a
        // default-built object instead of failing.
        const auto preview = result.value<ImageCompressPreview>();
        // The first arg() fills %1; the two-string arg() then fills %2 and %3 in one pass.
        message_boxes::information(this, QStringLiteral("Preview"),
                                   QStringLiteral("Files: %1\nOriginal: %2\nEstimated saved: %3")
                                       .arg(preview.total_files)
                                       .arg(size_text(preview.original_size), size_text(preview.estimated_saved)));
        return;
    }
    // The byte count is signed. With -2000 the second text is chosen and the number is negated, so
    // the user reads 2000 bytes more and no minus sign.
    const auto outcome = result.value<ImageCompressBatchResult>();
    // A conversion or resize that came out larger is kept as asked, and the total says so
    // rather than claiming a saving.
    const QString saving =
        outcome.bytes_saved >= 0
            ? QStringLiteral("Saved %1.").arg(size_text(outcome.bytes_saved))
            : QStringLiteral("The outputs take %1 more than their sources.").arg(size_text(-outcome.bytes_saved));
    // The saving and the failure text are appended after arg() has run, so a percent sign followed
    // by a digit in a failure text is not taken for a placeholder.
    message_boxes::information(this, QStringLiteral("Complete"),
                               QStringLiteral("Compressed %1 images. ").arg(outcome.processed) + saving
                                   + failure_summary(outcome.errors, QStringLiteral("compressed")));
}

void ImageCompressionPage::on_error(const QString& message) { show_error_box(this, message); }

} // namespace korvane
