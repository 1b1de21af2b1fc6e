/*
 * Draws the operation queue as a status line and a table, and lists the checkpoints that could be
 * resumed. Everything shown comes from refresh, which reads the operation manager and the queue
 * service afresh and keeps no copy. It runs on construction, on every show, on the Refresh and
 * Cancel buttons, and when an operation starts or ends while the page is visible. Resuming is not
 * done here: the page names the checkpoints and sends the user to the relevant page.
 */
#include "presentation/pages/queue_page.h"

#include "app/container.h"
#include "application/services/operation_manager.h"
#include "application/services/queue_service.h"
#include "presentation/components/display_names.h"
#include "presentation/components/flow_layout.h"
#include "presentation/components/message_boxes.h"
#include "presentation/pages/table_helpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <exception>

namespace korvane {
namespace {

// Keeps the message box to a readable height; the heading still gives the full count.
constexpr int RESUMABLE_LISTED = 10;

// Reads a checkpoint field as text whatever its JSON type: a string comes without quotes, a number
// such as 7 as "7", and a missing or null field as an empty string.
QString text_of(const JsonMap& row, const char* key)
{
    const auto found = row.find(key);
    if (found == row.end() || found->is_null())
        return QString();
    return found->is_string() ? QString::fromStdString(found->get<std::string>())
                              : QString::fromStdString(found->dump());
}

// A checkpoint names its task by the stored identifier; one this build does not know is
// shown as it stands rather than hidden.
QString type_name(const QString& stored)
{
    // The parser reports an unknown identifier by throwing, so the fallback sits in the handler.
    try {
        return task_type_name(task_type_from_text(stored));
    } catch (const std::exception&) {
        return stored;
    }
}

} // namespace

QueuePage::QueuePage(AppContainer& container, QWidget* parent)
    : BasePage(QStringLiteral("Queue / Tasks"), QStringLiteral("One operation runs at a time; others wait in queue"),
               parent)
    , _container(container)
    , _status(new QLabel(QStringLiteral("Idle"), this))
    , _table(make_table(this, {QStringLiteral("ID"), QStringLiteral("Type"), QStringLiteral("Title"),
                               QStringLiteral("Status"), QStringLiteral("Progress")}))
    , _cancel(new QPushButton(QStringLiteral("Cancel Current"), this))
    , _resume(new QPushButton(QStringLiteral("Resume Unfinished"), this))
{
    content_layout()->addWidget(_status);

    // Wraps rather than squeezing a text short in a narrow window.
    auto* buttons = new FlowLayout;
    auto* refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    _cancel->setObjectName(QStringLiteral("dangerButton"));
    buttons->addWidget(refresh_button);
    buttons->addWidget(_cancel);
    buttons->addWidget(_resume);
    content_layout()->addLayout(buttons);

    _table->horizontalHeader()->setStretchLastSection(true);
    content_layout()->addWidget(_table, 1);

    connect(refresh_button, &QPushButton::clicked, this, &QueuePage::refresh);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        // Refreshing at once shows the manager's state right after the request; the finished
        // signal refreshes again later.
        _container.operation_manager().cancel_current();
        refresh();
    });
    connect(_resume, &QPushButton::clicked, this, &QueuePage::show_resumable);
    refresh();
    // The status and the Cancel button follow the queue while the page is open.
    OperationManager& manager = _container.operation_manager();
    connect(&manager, &OperationManager::operation_started, this, [this] {
        // A hidden page skips the work, since showEvent rebuilds it before the user sees it again.
        if (isVisible())
            refresh();
    });
    connect(&manager, &OperationManager::operation_finished, this, [this] {
        if (isVisible())
            refresh();
    });
}

void QueuePage::showEvent(QShowEvent* event)
{
    BasePage::showEvent(event);
    refresh();
}

void QueuePage::refresh()
{
    const OperationManager& manager = _container.operation_manager();
    const int pending = manager.pending_count();
    const bool running = manager.is_busy();
    // Only a running operation is news; an idle queue is drawn as plain information.
    _status->setObjectName(running ? QStringLiteral("statusHighlight") : QStringLiteral("statusIdle"));
    // A style sheet rule that matches on the object name is not applied again when the name
    // changes; unpolish and polish make the style look at the label anew.
    _status->style()->unpolish(_status);
    _status->style()->polish(_status);
    _cancel->setEnabled(running);
    QString status;
    // With one operation running and two waiting this reads "2 in queue (1 active)"; the running
    // one is not part of the pending figure in this text.
    if (running)
        status = QStringLiteral("Running \u2014 %1 in queue (1 active)").arg(pending);
    else if (pending != 0)
        status = QStringLiteral("Idle \u2014 %1 pending").arg(pending);
    else
        status = QStringLiteral("Idle");

    const std::vector<Task> tasks = _container.queue_service().get_queue();
    // Emptying the table first deletes the old cells before the new rows are made.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(tasks.size()));
    int row = 0;
    for (const Task& task : tasks) {
        // A task without an id gets an empty cell. Progress has one decimal, so 37.5 shows as
        // "37.5%".
        set_cells(_table, row++,
                  {task.id ? QString::number(*task.id) : QString(), task_type_name(task.task_type), task.title,
                   task_status_name(task.status), QString::number(task.progress, 'f', 1) + QLatin1Char('%')});
    }

    fit_columns(_table);

    // Resumable checkpoints are counted apart from the queue, so an idle page can still read "Idle
    // | 3 resumable".
    const auto resumable = _container.operation_manager().resumable_tasks();
    if (!resumable.empty())
        status += QStringLiteral(" | %1 resumable").arg(resumable.size());
    _status->setText(status);
}

void QueuePage::show_resumable()
{
    // Asked anew instead of using the count in the status line, which may be older than the click.
    const auto resumable = _container.operation_manager().resumable_tasks();
    if (resumable.empty()) {
        message_boxes::information(this, QStringLiteral("Info"), QStringLiteral("No resumable tasks found."));
        return;
    }
    QStringList lines{QStringLiteral("Found %1 resumable task(s):").arg(resumable.size())};
    // With twelve checkpoints the heading says 12 and ten lines follow.
    for (std::size_t i = 0; i < resumable.size() && i < RESUMABLE_LISTED; ++i) {
        const JsonMap& checkpoint = resumable.at(i);
        // The three texts go in with a single arg call, so a title that contains "%2" is kept as
        // it is and not filled in by the next value.
        lines.append(QStringLiteral("- %1 (%2) at item %3")
                         .arg(text_of(checkpoint, "title"), type_name(text_of(checkpoint, "task_type")),
                              text_of(checkpoint, "last_index")));
    }
    lines.append(QString());
    lines.append(QStringLiteral("Navigate to the relevant page to resume."));
    message_boxes::information(this, QStringLiteral("Resumable Tasks"), lines.join(QLatin1Char('\n')));
}

} // namespace korvane
