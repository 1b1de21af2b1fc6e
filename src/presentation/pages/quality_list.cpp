/*
 * Lists the qualities of an analysed item and returns the picked one; list rows and stored options
 * share their index.
 */
#include "presentation/pages/quality_list.h"

#include "application/services/download_requests.h"

#include <algorithm>

namespace korvane {

QualityList::QualityList(bool with_symbols, QWidget* parent) : QListWidget(parent), _with_symbols(with_symbols)
{
    setEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void QualityList::set_options(const QVector<MediaQualityOption>& options)
{
    _options = options;
    clear();
    if (options.isEmpty()) {
        addItem(QStringLiteral("No qualities available"));
        setEnabled(false);
        return;
    }
    for (const MediaQualityOption& option : options)
        addItem(_with_symbols ? option.display_text() : option.plain_text());
    setEnabled(true);
    setCurrentRow(DownloadRequests::default_quality(options));
}

std::optional<MediaQualityOption> QualityList::take_selected()
{
    // Checked on the options, not the rows, because the "No qualities available" text is itself a
    // row.
    if (_options.isEmpty())
        return std::nullopt;
    int row = currentRow();
    if (row < 0) {
        // Five options give row 3; a single one gives -1, which is raised to row 0.
        row = std::max(static_cast<int>(_options.size()) - 2, 0);
        setCurrentRow(row);
    }
    if (row >= _options.size())
        return std::nullopt;
    return _options.at(row);
}

} // namespace korvane
