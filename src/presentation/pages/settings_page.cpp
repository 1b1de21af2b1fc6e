/*
 * Shows the application settings as cards in a scrolling grid, and checks the download tools in
 * the background. The constructor builds the cards and then load fills them; save writes the
 * editable fields back through the settings service. The choice boxes carry the stored text of a
 * value as item data, which is what both load and save work with, so the visible wording can
 * change freely. The cards move between one and two columns as the page is resized. The tool check
 * starts on the first show, and its result fills the labels made in the constructor.
 */
#include "presentation/pages/settings_page.h"

#include "app/container.h"
#include "application/services/settings_service.h"
#include "domain/readable_text.h"
#include "infrastructure/app_paths.h"
#include "infrastructure/tools/download_tools.h"
#include "presentation/components/message_boxes.h"
#include "presentation/theme.h"
#include "workers/download_tools_worker.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace korvane {
namespace {

// The minimum and the spacing also decide when arrange_cards changes to two columns.
constexpr int CARD_MIN_WIDTH = 260;
constexpr int CARD_SPACING = 16;
constexpr int CARD_MAX_WIDTH = 480;

// The parts of a card that the constructor still adds to; the widgets belong to their Qt parents,
// so copying this struct is harmless.
struct Card {
    QFrame* frame;
    QVBoxLayout* layout;
    QFormLayout* form;
};

// Builds a card with three layout items in a fixed order: heading, form, stretch. The constructor
// inserts further parts by index and depends on that order.
Card make_card(const QString& title, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("settingsCard"));
    frame->setMinimumWidth(CARD_MIN_WIDTH);
    frame->setMaximumWidth(CARD_MAX_WIDTH);
    auto* layout = new QVBoxLayout(frame);
    auto* heading = new QLabel(title, frame);
    heading->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(heading);
    auto* form = new QFormLayout;
    // A narrow card puts a long label above its field instead of cutting the field off.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(form);
    // Takes the spare height, so the rows stay together at the top when a taller card shares the
    // grid row.
    layout->addStretch(1);
    return {frame, layout, form};
}

QLabel* meta_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("cardMeta"));
    label->setWordWrap(true);
    // Folder names among them: never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// An empty text stays empty, since left and mid accept a position past the end.
QString capitalised(const QString& text) { return text.left(1).toUpper() + text.mid(1); }

// Fills a box with enum values in the order given; the first is also what select_value falls back
// to. The label is only for show, while the item data holds the text that save parses.
template <typename Enum>
QComboBox* enum_box(std::initializer_list<Enum> values, bool upper_case, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const Enum value : values) {
        const QString text = to_text(value);
        box->addItem(upper_case ? text.toUpper() : capitalised(text), text);
    }
    return box;
}

// The entry carrying `value`; the first one when none does.
void select_value(QComboBox* box, const QString& value) { box->setCurrentIndex(std::max(0, box->findData(value))); }

} // namespace

SettingsPage::SettingsPage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("Settings"), QStringLiteral("Configure application preferences"), parent)
    , _container(container)
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the scroll area, so the grid can share out the room and long
    // texts can wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    _grid = new QGridLayout(body);
    _grid->setSpacing(CARD_SPACING);
    _grid->setContentsMargins(4, 4, 4, 4);

    const Card general = make_card(QStringLiteral("General"), body);
    _output_folder = meta_label(general.frame);
    general.form->addRow(QStringLiteral("Output Folder:"), _output_folder);
    _startup = enum_box({StartupBehaviour::NORMAL, StartupBehaviour::MINIMIZED, StartupBehaviour::MAXIMIZED}, false,
                        general.frame);
    general.form->addRow(QStringLiteral("Startup:"), _startup);

    const Card appearance = make_card(QStringLiteral("Appearance"), body);
    _theme = enum_box({Theme::DARK, Theme::LIGHT}, false, appearance.frame);
    appearance.form->addRow(QStringLiteral("Theme:"), _theme);
    _language = enum_box({Language::EN, Language::AR}, true, appearance.frame);
    appearance.form->addRow(QStringLiteral("Language:"), _language);

    const Card downloads = make_card(QStringLiteral("Downloads"), body);
    _parallel_downloads = new QSpinBox(downloads.frame);
    _parallel_downloads->setRange(MIN_PARALLEL_DOWNLOADS, MAX_PARALLEL_DOWNLOADS);
    downloads.form->addRow(QStringLiteral("Maximum Parallel Downloads:"), _parallel_downloads);
    _speed_limit = new QSpinBox(downloads.frame);
    _speed_limit->setRange(0, MAX_SPEED_LIMIT_KBPS);
    _speed_limit->setSuffix(QStringLiteral(" KB/s"));
    // Replaces the number at the minimum of the range, so a limit of 0 reads "Unlimited".
    _speed_limit->setSpecialValueText(QStringLiteral("Unlimited"));
    downloads.form->addRow(QStringLiteral("Download Speed Limit:"), _speed_limit);

    const Card internal = make_card(QStringLiteral("Internal Defaults"), body);
    auto* note = meta_label(internal.frame);
    note->setText(QStringLiteral("These values are managed by the application and shown for reference only."));
    // Index 0 is the heading, so the note lands between it and the form.
    internal.layout->insertWidget(1, note);
    _worker_threads = meta_label(internal.frame);
    internal.form->addRow(QStringLiteral("Worker Threads:"), _worker_threads);
    _gpu = meta_label(internal.frame);
    internal.form->addRow(QStringLiteral("GPU Acceleration:"), _gpu);
    _jpeg_quality = meta_label(internal.frame);
    internal.form->addRow(QStringLiteral("Image JPEG Quality:"), _jpeg_quality);
    _download_storage = meta_label(internal.frame);
    internal.form->addRow(QStringLiteral("Download Storage:"), _download_storage);

    // The programs downloads run, in the Downloads card: a card of their own would make
    // the page scroll in the smallest window, and the cards' wrapped texts would be cut.
    auto* tools_heading = new QLabel(tr("Download Tools"), downloads.frame);
    tools_heading->setObjectName(QStringLiteral("cardTitle"));
    auto* tools_form = new QFormLayout;
    // The order matters: show_tools matches these labels to the reported tools by position.
    for (const QString& name : {tr("yt-dlp:"), tr("FFmpeg:"), tr("FFprobe:"), tr("JavaScript:")}) {
        QLabel* label = meta_label(downloads.frame);
        label->setText(tr("Checking\u2026"));
        tools_form->addRow(name, label);
        _tool_labels.append(label);
    }
    // What to do about a missing or broken one, across the card's width.
    _tool_advice = meta_label(downloads.frame);
    _tool_advice->hide();
    // The stretch is the last item. With heading, form and stretch the count is 3, so the new
    // parts go in at 2, 3 and 4 and the stretch remains below them.
    const int before_stretch = downloads.layout->count() - 1;
    downloads.layout->insertWidget(before_stretch, tools_heading);
    downloads.layout->insertLayout(before_stretch + 1, tools_form);
    downloads.layout->insertWidget(before_stretch + 2, _tool_advice);

    _cards = {general.frame, appearance.frame, downloads.frame, internal.frame};
    // Has to come after the card list is filled, because it places what that list holds.
    arrange_cards();
    scroll->setWidget(body);
    content_layout()->addWidget(scroll, 1);

    _save = new QPushButton(QStringLiteral("Save Settings"), this);
    _save->setObjectName(QStringLiteral("primaryButton"));
    content_layout()->addWidget(_save, 0, Qt::AlignLeft);
    connect(_save, &QPushButton::clicked, this, &SettingsPage::save);

    load();
}

void SettingsPage::resizeEvent(QResizeEvent* event)
{
    BasePage::resizeEvent(event);
    arrange_cards();
}

// Puts the cards into one or two columns according to the page width. It runs on every resize, so
// it returns early unless the number of columns changes.
void SettingsPage::arrange_cards()
{
    // Two minimum cards, the gap between them and two more spacings as margin: 520 + 16 + 32 makes
    // 568, the width from which two columns are used.
    const int columns = width() >= 2 * CARD_MIN_WIDTH + CARD_SPACING + 2 * CARD_SPACING ? 2 : 1;
    if (columns == _columns)
        return;
    _columns = columns;
    // This takes the cards out of the layout without deleting them; they remain children of the
    // body.
    for (QFrame* card : std::as_const(_cards))
        _grid->removeWidget(card);
    // Fills row by row: with two columns the card at index 2 goes to row 1, column 0.
    for (int i = 0; i < _cards.size(); ++i)
        _grid->addWidget(_cards.at(i), i / columns, i % columns);
    // Division rounded up: four cards need two rows in two columns and four rows in one.
    const int rows = (static_cast<int>(_cards.size()) + columns - 1) / columns;
    // The empty row below the last card takes the spare height. The loop runs through every row
    // either arrangement can use, so a stretch set for the other one is reset.
    for (int row = 0; row <= static_cast<int>(_cards.size()); ++row)
        _grid->setRowStretch(row, row == rows ? 1 : 0);
    // The same for the width: the column after the last card column takes what is left, once the
    // earlier choice has been cleared.
    _grid->setColumnStretch(1, 0);
    _grid->setColumnStretch(2, 0);
    _grid->setColumnStretch(columns, 1);
}

// Fills the fields from the stored settings. The folders and the internal defaults are plain
// labels, so the user cannot edit them here.
void SettingsPage::load()
{
    const AppSettings settings = _container.settings_service().get();
    _output_folder->setText(app_paths::get_app_data_folder());
    select_value(_startup, to_text(settings.startup_behaviour));
    select_value(_theme, to_text(settings.theme));
    select_value(_language, to_text(settings.language));
    // The boxes clamp stored values outside their range, and a save stores what they show.
    _parallel_downloads->setValue(settings.download_concurrent_limit);
    _speed_limit->setValue(settings.download_speed_limit_kbps);
    // What the tools really do on this computer, not the stored defaults they ignore: the
    // scans and the compression run one thread per processor thread, and the conversion of
    // downloads always encodes with x264 on the processor.
    _worker_threads->setText(
        QStringLiteral("%1 (one per processor thread of this computer)").arg(std::max(1, QThread::idealThreadCount())));
    _gpu->setText(QStringLiteral("Not used: videos are converted on the processor (x264)"));
    _jpeg_quality->setText(QString::number(settings.image_quality));
    _download_storage->setText(app_paths::effective_download_folder(settings));
}

void SettingsPage::save()
{
    // Starts from the stored settings, so values that this page only displays, such as the JPEG
    // quality, are written back unchanged.
    AppSettings settings = _container.settings_service().get();
    // Stores the same folder that load displays, in place of whatever was stored before.
    settings.default_output_folder = app_paths::get_app_data_folder();
    settings.startup_behaviour = startup_behaviour_from_text(_startup->currentData().toString());
    settings.theme = theme_from_text(_theme->currentData().toString());
    settings.language = language_from_text(_language->currentData().toString());
    settings.download_concurrent_limit = _parallel_downloads->value();
    settings.download_speed_limit_kbps = _speed_limit->value();
    _container.settings_service().save(settings);
    // The theme takes effect right away, after the settings have been handed over for saving.
    theme::apply(settings.theme);
    message_boxes::information(this, QStringLiteral("Saved"), QStringLiteral("Settings saved successfully."));
}

void SettingsPage::showEvent(QShowEvent* event)
{
    BasePage::showEvent(event);
    // The page can be shown many times, but the tools are checked once in its lifetime. The flag
    // is set before the worker starts, so a second show during the check starts nothing.
    if (_tools_asked)
        return;
    _tools_asked = true;
    auto* worker = new DownloadToolsWorker;
    // The slot takes no argument: the signal only says that the report can be read.
    connect(worker, &BaseWorker::finished_ok, this, &SettingsPage::show_tools);
    // The worker has no parent, so the end of its thread is what frees it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void SettingsPage::show_tools()
{
    const std::vector<download_tools::Tool>& tools = download_tools::report();
    QStringList advice;
    // Stops at the shorter of the two lists, so a label without a matching tool keeps its text.
    for (int i = 0; i < _tool_labels.size() && i < static_cast<int>(tools.size()); ++i) {
        const download_tools::Tool& tool = tools.at(static_cast<std::size_t>(i));
        QString text;
        // No version means the tool cannot be used; its origin then tells one that was not found
        // from one that was found but gave no version.
        if (tool.version.isEmpty()) {
            text = tool.origin == download_tools::Origin::MISSING ? tr("Not found") : tr("Not working");
        } else {
            const QString where =
                tool.origin == download_tools::Origin::BESIDE_PROGRAM ? tr("beside the program") : tr("on PATH");
            text = tr("%1 \u00b7 %2").arg(tool.version, where);
        }
        // The row stays short enough for a narrow card; the path is one hover away.
        _tool_labels.at(i)->setText(text);
        _tool_labels.at(i)->setToolTip(readable_text(QDir::toNativeSeparators(tool.path)));
        // Advice from several tools is gathered in one label, a line for each, with the tool's
        // name in front because the label stands below all the rows.
        if (!tool.advice.isEmpty())
            advice.append(tool.name + QStringLiteral(": ") + tool.advice);
    }
    _tool_advice->setText(advice.join(QLatin1Char('\n')));
    // Hidden when there is nothing to advise, so it takes no room in the card.
    _tool_advice->setVisible(!advice.isEmpty());
}

} // namespace korvane
