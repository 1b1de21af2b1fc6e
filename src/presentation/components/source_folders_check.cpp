/*
 * Runs the chosen sources through check_source_folder and gathers the messages of those that fail,
 * so the user sees the problems together.
 */
#include "presentation/components/source_folders_check.h"

#include "infrastructure/filesystem/file_checks.h"
#include "presentation/components/message_boxes.h"

#include <QMessageBox>

namespace korvane {

bool confirm_source_folders(QWidget* parent, const QStringList& sources)
{
    QStringList problems;
    for (const QString& source : sources) {
        const file_checks::CheckResult check = file_checks::check_source_folder(source);
        if (!check.ok)
            problems.append(check.message);
    }
    // An empty list of sources passes too, since it yields no problems.
    if (problems.isEmpty())
        return true;
    message_boxes::warning(parent, QStringLiteral("Validation"), problems.join(QLatin1Char('\n')));
    return false;
}

} // namespace korvane
