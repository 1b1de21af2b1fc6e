#include "presentation/pages/quality_list.h"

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
    int tallest = -1;
    for (int row = 0; row < options.size(); ++row) {
        const MediaQualityOption& option = options.at(row);
        addItem(_with_symbols ? option.display_text() : option.plain_text());
        if (option.media_type == MediaDownloadType::VIDEO)
            tallest = row;
    }
    setEnabled(true);
    setCurrentRow(std::max(tallest, 0));
}

std::optional<MediaQualityOption> QualityList::take_selected()
{
    if (_options.isEmpty())
        return std::nullopt;
    int row = currentRow();
    if (row < 0) {
        row = std::max(static_cast<int>(_options.size()) - 2, 0);
        setCurrentRow(row);
    }
    if (row >= _options.size())
        return std::nullopt;
    return _options.at(row);
}

} // namespace korvane
