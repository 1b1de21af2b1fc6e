/*
 * Turns progress records into bar positions and labelled rows. The constructor builds a hidden row
 * for each VALUE_ROWS entry and files its value label in _rows; update_progress then looks up the
 * fields a record carries, formats them and passes them to set_row, which fills and reveals the
 * row. begin_run and end_run bracket the records of a run, and reset puts bars and rows back to
 * their starting state. Folding only hides the body, so records still update the rows while the
 * panel is folded.
 */
#include "presentation/components/right_sidebar.h"

#include "domain/byte_size.h"
#include "domain/readable_text.h"
#include "presentation/components/time_text.h"
#include "presentation/icons/nav_icons.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace korvane {
namespace {

// Row key and visible label, in display order. The keys are what set_row and value look up, so a
// key used there but absent here has no effect.
constexpr std::array<std::pair<const char*, const char*>, 15> VALUE_ROWS{{
    {"current_task", "Current Task"},
    {"file_name", "Current File"},
    {"current_folder", "Current Folder"},
    {"index", "File Progress"},
    {"deleted_files", "Deleted Files"},
    {"saved_size", "Recovered Space"},
    {"original_size", "Original Size"},
    {"new_size", "New Size"},
    {"total_saved", "Total Saved"},
    {"downloaded", "Downloaded"},
    {"eta", "Remaining"},
    {"elapsed", "Elapsed"},
    {"fps", "FPS"},
    {"speed", "Speed"},
    {"message", "Status"},
}};

// The pointer leads into the record and is valid only as long as the record is. Null means the key
// is absent; a key holding JSON null still gives a pointer.
const JsonMap* lookup(const ProgressRecord& record, const char* key)
{
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

// The first of the keys that the record carries.
const JsonMap* first_of(const ProgressRecord& record, const char* key, const char* fallback)
{
    const JsonMap* value = lookup(record, key);
    return value != nullptr ? value : lookup(record, fallback);
}

// Text must parse as a whole after trimming: " 42.5 " gives 42.5, while "42%" gives nothing.
// Booleans count as 1 and 0.
std::optional<double> as_number(const JsonMap& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        bool ok = false;
        const double number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

void set_bar(QProgressBar* bar, const JsonMap& value)
{
    // Text such as "nan" or "inf" parses as a number but has no int value, hence the isfinite
    // check. The fraction is cut, not rounded, so 99.9 shows 99 and the bar does not look finished
    // early. QProgressBar ignores values outside its range.
    if (const auto number = as_number(value); number && std::isfinite(*number))
        bar->setValue(static_cast<int>(std::trunc(*number)));
}

// Null and the empty string count as empty; the number 0 does not.
bool is_empty(const JsonMap& value)
{
    return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

} // namespace

RightSidebar::RightSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rightSidebar"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 8, 4, 8);
    outer->setSpacing(0);
    _handle = new QToolButton(this);
    _handle->setObjectName(QStringLiteral("progressPanelHandle"));
    _handle->setAutoRaise(true);
    _handle->setIconSize(QSize(18, 18));
    outer->addWidget(_handle, 0, Qt::AlignLeft);
    connect(_handle, &QToolButton::clicked, this, [this] { set_collapsed(!_collapsed); });

    _body = new QWidget(this);
    outer->addWidget(_body, 1);
    // Keeps the handle at the top of the folded strip.
    _fold_space = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // The layout takes ownership of the spacer; _fold_space only remembers it for set_collapsed.
    outer->addItem(_fold_space);
    auto* layout = new QVBoxLayout(_body);
    layout->setContentsMargins(14, 4, 14, 12);
    layout->setSpacing(14);

    const auto add_label = [this, layout](const QString& text, const QString& name) {
        auto* label = new QLabel(text, _body);
        label->setObjectName(name);
        layout->addWidget(label);
    };
    const auto add_bar = [this, layout](const QString& name) {
        auto* bar = new QProgressBar(_body);
        bar->setObjectName(name);
        bar->setValue(0);
        bar->setTextVisible(true);
        layout->addWidget(bar);
        return bar;
    };

    add_label(QStringLiteral("Progress"), QStringLiteral("rightSidebarTitle"));
    add_label(QStringLiteral("Live operation status"), QStringLiteral("rightSidebarSubtitle"));
    add_label(QStringLiteral("Overall Progress"), QStringLiteral("progressLabel"));
    _overall_bar = add_bar(QStringLiteral("overallProgressBar"));
    add_label(QStringLiteral("Current File"), QStringLiteral("progressLabel"));
    _file_bar = add_bar(QStringLiteral("fileProgressBar"));

    auto* details = new QGroupBox(QStringLiteral("Details"), _body);
    details->setObjectName(QStringLiteral("rightDetailsGroup"));
    auto* form = new QFormLayout(details);
    _form = form;
    form->setVerticalSpacing(10);
    form->setContentsMargins(12, 18, 12, 12);
    for (const auto& [key, label] : VALUE_ROWS) {
        auto* value = new QLabel(QStringLiteral("-"), details);
        value->setObjectName(QStringLiteral("detailValue"));
        value->setWordWrap(true);
        // File and folder names of the work under way: never read as markup.
        value->setTextFormat(Qt::PlainText);
        form->addRow(QString::fromLatin1(label) + QLatin1Char(':'), value);
        _rows.insert(QString::fromLatin1(key), value);
        // This must follow addRow, because set_row_visible finds the name label through the form.
        set_row_visible(form, value, false);
    }
    layout->addWidget(details);
    layout->addStretch(1);
    // _collapsed starts as false, so this call gets past the early return and sets the handle's
    // icon, its tooltip and the style property. It comes last because it needs the body, the
    // handle and the spacer.
    set_collapsed(true);
}

void RightSidebar::set_collapsed(bool collapsed)
{
    // Every navigation asks; re-polishing the panel only when it changes keeps that cheap.
    if (collapsed == _collapsed)
        return;
    _collapsed = collapsed;
    _body->setVisible(!collapsed);
    // The spacer takes over the stretch while the body is hidden and gives it back when the body
    // returns. changeSize has no effect until the layout is invalidated.
    _fold_space->changeSize(0, 0, QSizePolicy::Minimum, collapsed ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    layout()->invalidate();
    _handle->setIcon(icon(collapsed ? QStringLiteral("panel_open") : QStringLiteral("panel_close"), 18,
                          QString(INACTIVE_ICON_COLOR)));
    _handle->setToolTip(collapsed ? QStringLiteral("Show progress") : QStringLiteral("Hide progress"));
    // The style sheets give the strip and the open panel their widths by this property.
    setProperty("collapsed", collapsed);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes; polishing again
    // makes it do so.
    style()->unpolish(this);
    style()->polish(this);
}

void RightSidebar::set_row(const char* row_key, const QString& text)
{
    if (QLabel* label = _rows.value(QString::fromLatin1(row_key))) {
        label->setText(readable_text(text));
        set_row_visible(_form, label, true);
    }
}

// The name label in front of the value must be switched too, or it would stand alone in the form.
void RightSidebar::set_row_visible(QFormLayout* form, QLabel* value, bool visible)
{
    value->setVisible(visible);
    if (QWidget* name = form->labelForField(value))
        name->setVisible(visible);
}

bool RightSidebar::shows_row(const QString& row_key) const
{
    const QLabel* label = _rows.value(row_key);
    // isHidden reads the label's own flag, so a reported row still counts while the panel is
    // folded; isVisible would answer false then.
    return label != nullptr && !label->isHidden();
}

// A known row that has not been reported answers "-"; an unknown key answers an empty text.
QString RightSidebar::value(const QString& row_key) const
{
    const QLabel* label = _rows.value(row_key);
    return label != nullptr ? label->text() : QString();
}

void RightSidebar::update_progress(const ProgressRecord& record)
{
    if (!record.is_object())
        return;

    // first_of chooses by presence, not by content: a null overall_percent still wins over
    // percent, and set_bar then leaves the bar where it was.
    if (const JsonMap* overall = first_of(record, "overall_percent", "percent"))
        set_bar(_overall_bar, *overall);
    // A null or empty file percentage makes this bar follow overall_percent, but a 0 is taken as
    // it is, so a file that has just begun shows 0. A record with only percent moves the overall
    // bar alone.
    if (const JsonMap* file = lookup(record, "current_file_percent"); file != nullptr && !is_empty(*file))
        set_bar(_file_bar, *file);
    else if (const JsonMap* overall = lookup(record, "overall_percent"))
        set_bar(_file_bar, *overall);

    if (const JsonMap* task = first_of(record, "current_task", "label"))
        set_row("current_task", value_text(*task));
    if (const JsonMap* name = first_of(record, "current_file_name", "name"))
        set_row("file_name", value_text(*name));

    const JsonMap* current_index = lookup(record, "current_index");
    const JsonMap* total_files = lookup(record, "total_files");
    const JsonMap* current = lookup(record, "current");
    const JsonMap* total = lookup(record, "total");
    // The first complete pair wins; half a pair falls through to the next form. A record with
    // files_found but no files_moved shows 0 moved.
    if (current_index != nullptr && total_files != nullptr) {
        set_row("index", value_text(*current_index) + QStringLiteral(" / ") + value_text(*total_files));
    } else if (current != nullptr && total != nullptr) {
        set_row("index", value_text(*current) + QStringLiteral(" / ") + value_text(*total));
    } else if (const JsonMap* found = lookup(record, "files_found")) {
        const JsonMap* moved = lookup(record, "files_moved");
        set_row("index", QStringLiteral("Found: ") + value_text(*found) + QStringLiteral(" | Moved: ")
                             + (moved != nullptr ? value_text(*moved) : QStringLiteral("0")));
    }

    if (const JsonMap* deleted = lookup(record, "deleted_files")) {
        const auto number = as_number(*deleted);
        // A numeric count loses its fraction, so 12.0 shows as 12; anything else goes through
        // value_text.
        set_row("deleted_files", number ? QString::number(static_cast<long long>(*number)) : value_text(*deleted));
    }

    // "freed" comes last so it wins the "Recovered Space" row over saved_size.
    constexpr std::array<std::pair<const char*, const char*>, 5> SIZE_KEYS{{
        {"original_size", "original_size"},
        {"new_size", "new_size"},
        {"saved_size", "saved_size"},
        {"total_saved", "total_saved"},
        {"freed", "saved_size"},
    }};
    // The loop keeps the table's order, so a later entry overwrites an earlier one for the same
    // row. A size that is not a number is skipped and the row keeps its figure.
    for (const auto& [key, row] : SIZE_KEYS) {
        if (const JsonMap* size = lookup(record, key)) {
            if (const auto bytes = as_number(*size))
                set_row(row, format_byte_size(*bytes, ByteSizeTopUnit::TB));
        }
    }

    if (const JsonMap* downloaded = lookup(record, "downloaded_bytes")) {
        if (const auto bytes = as_number(*downloaded)) {
            QString text = format_byte_size(*bytes, ByteSizeTopUnit::TB);
            // An unknown total (0) is left out rather than shown as "of 0 B".
            if (const JsonMap* total = lookup(record, "total_bytes")) {
                if (const auto total_bytes = as_number(*total); total_bytes && *total_bytes > 0)
                    text += QStringLiteral(" of ") + format_byte_size(*total_bytes, ByteSizeTopUnit::TB);
            }
            set_row("downloaded", text);
        }
    }

    if (const JsonMap* eta = lookup(record, "eta_seconds")) {
        const auto number = as_number(*eta);
        // A numeric 0 shows a dash just like null or empty text. The text "0" is not a JSON
        // number, so it goes to time_text.
        const bool blank = is_empty(*eta) || (eta->is_number() && number && *number == 0.0);
        set_row("eta", blank ? QStringLiteral("-") : time_text(*eta));
    }
    if (const JsonMap* elapsed = lookup(record, "elapsed_seconds"))
        set_row("elapsed", time_text(*elapsed));
    if (const JsonMap* fps = lookup(record, "fps")) {
        // One decimal: 29.97 shows as 30.0.
        if (const auto number = as_number(*fps))
            set_row("fps", QString::number(*number, 'f', 1));
    }
    if (const JsonMap* speed = lookup(record, "speed"))
        set_row("speed", value_text(*speed));
    if (const JsonMap* folder = lookup(record, "current_folder"))
        set_row("current_folder", value_text(*folder));
    // This writes the same row as begin_run and end_run, so a record that arrives after either
    // replaces its text.
    if (const JsonMap* status = first_of(record, "status", "message"))
        set_row("message", value_text(*status));
}

void RightSidebar::reset()
{
    _overall_bar->setValue(0);
    _file_bar->setValue(0);
    // qAsConst keeps the loop from detaching, and so copying, a shared hash.
    for (QLabel* label : qAsConst(_rows)) {
        label->setText(QStringLiteral("-"));
        set_row_visible(_form, label, false);
    }
}

void RightSidebar::begin_run(bool continues_previous)
{
    if (!continues_previous)
        reset();
    // The start text is written after reset, which would otherwise blank and hide the Status row
    // again.
    set_row("message", run_start_text());
}

void RightSidebar::end_run(RunEnd end)
{
    // The last record may stop short of the end, so a completed run fills the bars itself. Other
    // outcomes leave them where the records brought them.
    if (end == RunEnd::COMPLETED) {
        _overall_bar->setValue(_overall_bar->maximum());
        _file_bar->setValue(_file_bar->maximum());
    }
    set_row("message", run_end_text(end));
}

} // namespace korvane
