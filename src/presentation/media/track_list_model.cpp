/*
 * Serves a list of media entries to a view as rows and keeps a parallel list of playback keys
 * beside it. The two lists must keep the same length and order, since a row number indexes both.
 * Keys decide whether an update can refresh rows in place and which rows count as playing. Changes
 * to the playing key, pulse or pause store the new state first, then announce just the rows and
 * role concerned. A drag passes through flags, mimeData and dropMimeData to move_row, which shifts
 * both lists and reports the new order.
 */
#include "presentation/media/track_list_model.h"

#include "presentation/media/duration_text.h"
#include "presentation/media/playback_key.h"

#include <QMimeData>
#include <QStringList>

#include <algorithm>

namespace korvane {

TrackListModel::TrackListModel(QObject* parent) : QAbstractListModel(parent) {}

int TrackListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index; a count for a valid parent would
    // make it look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(_items.size());
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MediaItem& entry = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.title;
    case ItemRole:
        return QVariant::fromValue(entry);
    case KeyRole:
        return _keys[static_cast<std::size_t>(index.row())];
    case PlayingRole:
        // An empty playing key means nothing plays, so an entry whose own key is empty is not
        // marked by accident.
        return !_playing_key.isEmpty() && _keys[static_cast<std::size_t>(index.row())] == _playing_key;
    case SubtitleRole:
        return entry.channel.isEmpty() ? QStringLiteral("Unknown artist") : entry.channel;
    case DurationTextRole:
        return format_duration(static_cast<double>(entry.duration));
    case QueueSubtitleRole:
        return entry.channel.isEmpty() ? format_duration(static_cast<double>(entry.duration)) : entry.channel;
    case PulseRole:
        // Pulse and pause are single values, answered alike for whichever row asks; their change
        // signals go to the playing rows alone.
        return _pulse;
    case PausedRole:
        return _paused;
    default:
        return {};
    }
}

void TrackListModel::set_items(std::vector<MediaItem> items)
{
    std::vector<QString> keys;
    keys.reserve(items.size());
    for (const MediaItem& entry : items)
        keys.push_back(playback_key(entry));
    if (keys == _keys) {
        // Same rows in the same order: only their contents may have changed.
        _items = std::move(items);
        // With no rows the range would run from row 0 to row -1, which is no valid range.
        if (!_items.empty())
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // Any added, removed or reordered key ends up here: [a, b] to [a, b, c] is a full reset, while
    // [a, b] to [a, b] is not. The playing key is left alone, so the mark returns with its row.
    beginResetModel();
    _items = std::move(items);
    _keys = std::move(keys);
    endResetModel();
}

int TrackListModel::row_of_key(const QString& key) const
{
    for (std::size_t row = 0; row < _keys.size(); ++row) {
        if (_keys[row] == key)
            return static_cast<int>(row);
    }
    return -1;
}

void TrackListModel::set_playing_key(const QString& key)
{
    if (key == _playing_key)
        return;
    // Kept because the rows losing the mark need a repaint as much as those gaining it.
    const QString old_key = _playing_key;
    _playing_key = key;
    // Every row of either key changes; transient copies of one URL share theirs.
    for (std::size_t row = 0; row < _keys.size(); ++row) {
        if (_keys[row] == key || _keys[row] == old_key)
            Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)), {PlayingRole});
    }
}

void TrackListModel::toggle_pulse()
{
    _pulse = !_pulse;
    _playing_rows_changed({PulseRole});
}

void TrackListModel::set_paused(bool paused)
{
    if (paused == _paused)
        return;
    _paused = paused;
    _playing_rows_changed({PausedRole});
}

void TrackListModel::_playing_rows_changed(const QVector<int>& roles)
{
    for (std::size_t row = 0; row < _keys.size(); ++row) {
        if (!_playing_key.isEmpty() && _keys[row] == _playing_key)
            Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)), roles);
    }
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Only the root accepts drops, so a dragged row lands between rows, not on one.
    if (_reorderable)
        flags |= index.isValid() ? Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
    return flags;
}

Qt::DropActions TrackListModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList TrackListModel::mimeTypes() const { return {QString::fromLatin1(ROW_MIME_TYPE)}; }

QMimeData* TrackListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(ROW_MIME_TYPE), QByteArray::number(indexes.first().row()));
    return data;
}

bool TrackListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    if (action != Qt::MoveAction || data == nullptr || !data->hasFormat(QString::fromLatin1(ROW_MIME_TYPE)))
        return false;
    bool ok = false;
    const int from = data->data(QString::fromLatin1(ROW_MIME_TYPE)).toInt(&ok);
    if (!ok || from < 0 || from >= rowCount())
        return false;
    int to = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
    move_row(from, to);
    // The view's own removal of the dragged row is refused: the move is done here.
    return false;
}

void TrackListModel::move_row(int from, int to)
{
    to = std::clamp(to, 0, rowCount());
    if (to == from || to == from + 1)
        return;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
    const auto f = static_cast<std::size_t>(from);
    // `to` counts rows before the removal, so a downward move drops by one: in A B C D, from 1 to
    // 3 inserts at 2 and gives A C B D, while from 3 to 1 inserts at 1 and gives A D B C.
    const auto t = static_cast<std::size_t>(to > from ? to - 1 : to);
    MediaItem moved = std::move(_items[f]);
    QString moved_key = std::move(_keys[f]);
    _items.erase(_items.begin() + from);
    _keys.erase(_keys.begin() + from);
    _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(t), std::move(moved));
    _keys.insert(_keys.begin() + static_cast<std::ptrdiff_t>(t), std::move(moved_key));
    endMoveRows();
    Q_EMIT reordered();
}

} // namespace korvane
