#pragma once

#include <QFrame>

class QLabel;
class QListView;
class QPushButton;

namespace korvane {

class TrackListModel;
class TrackRowDelegate;

// The now-playing queue beside the transport bar: "Clear Queue", the rows the user drags
// into a new order, and the empty text when there are none.
class NowPlayingQueuePanel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NowPlayingQueuePanel)

public:
    static inline const QString EMPTY_TEXT = QStringLiteral("Queue is empty.\nAdd links with + Queue.");

    explicit NowPlayingQueuePanel(QWidget* parent = nullptr);

    TrackListModel* model() const { return _model; }
    TrackRowDelegate* delegate() const { return _delegate; }
    QListView* list() const { return _list; }
    QPushButton* clear_button() const { return _clear; }
    QLabel* empty_label() const { return _empty; }
    // The list while there are rows, the empty text otherwise.
    void update_empty_state();

private:
    TrackListModel* _model = nullptr;
    TrackRowDelegate* _delegate = nullptr;
    QListView* _list = nullptr;
    QPushButton* _clear = nullptr;
    QLabel* _empty = nullptr;
};

} // namespace korvane
