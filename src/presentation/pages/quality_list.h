#pragma once

#include "domain/entities/media_quality_option.h"

#include <QListWidget>
#include <QVector>

#include <optional>

namespace korvane {

// The qualities of one analysed item, in the order the analysis gave them (videos from
// the lowest up, then audio). Starts disabled, with nothing to pick. GUI thread only.
class QualityList final : public QListWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QualityList)

public:
    // `with_symbols`: rows show the camera or note symbol before the label.
    explicit QualityList(bool with_symbols, QWidget* parent = nullptr);

    // Shows `options` and selects the tallest video, else the first row; an empty list
    // shows "No qualities available" and disables the widget.
    void set_options(const QVector<MediaQualityOption>& options);
    const QVector<MediaQualityOption>& options() const { return _options; }
    // The picked option. With no row picked, picks the row before last (the tallest video
    // when audio comes last); none when there is nothing to pick.
    std::optional<MediaQualityOption> take_selected();

private:
    bool _with_symbols;
    QVector<MediaQualityOption> _options;
};

} // namespace korvane
