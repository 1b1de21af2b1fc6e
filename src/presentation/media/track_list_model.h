#pragma once

#include "domain/entities/media_library_records.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace korvane {

// The entries of one playlist as rows of a list view, so only the rows on screen are ever
// drawn: a playlist of thousands of entries costs no widget per row. Updating with a new
// list keeps the rows that stay (by playback key), so a refresh on every download
// progress report neither flickers nor loses the playing mark.
class TrackListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrackListModel)

public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        KeyRole,
        PlayingRole,
        SubtitleRole,
        DurationTextRole,
        QueueSubtitleRole,
        PulseRole,
        // Of the playing row: the player holds it paused or stopped rather than playing.
        PausedRole
    };
    static constexpr const char* ROW_MIME_TYPE = "application/x-korvane-track-row";

    explicit TrackListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Rows the user drags into a new order (the now-playing queue).
    void set_reorderable(bool reorderable) { _reorderable = reorderable; }
    // Moves a row so it stands before `to` (a row count puts it last).
    void move_row(int from, int to);
    // The badge of the playing rows alternates its text.
    void toggle_pulse();

    void set_items(std::vector<MediaItem> items);
    const std::vector<MediaItem>& items() const { return _items; }
    const MediaItem& item(int row) const { return _items.at(static_cast<std::size_t>(row)); }
    // -1 when no row has the key.
    int row_of_key(const QString& key) const;
    void set_playing_key(const QString& key);
    const QString& playing_key() const { return _playing_key; }
    void set_paused(bool paused);

Q_SIGNALS:
    void reordered();

private:
    void _playing_rows_changed(const QVector<int>& roles);

    std::vector<MediaItem> _items;
    std::vector<QString> _keys;
    QString _playing_key;
    bool _reorderable = false;
    bool _pulse = false;
    bool _paused = false;
};

} // namespace korvane
