#pragma once

#include "domain/entities/media_library_records.h"
#include "presentation/media/player_button.h"
#include "presentation/media/repeat_mode.h"

#include <QFrame>
#include <QPixmap>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace korvane {

// The bar at the bottom of the Media Library page: cover, title and artist, the progress
// slider with both times, shuffle, previous, play/pause, next and repeat, the speed
// choice and the volume. It holds no playback logic; the page's playback control reaches
// its controls and fills its labels. A loading overlay covers it while a source is found.
class TransportBar final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransportBar)

public:
    explicit TransportBar(QWidget* parent = nullptr);

    void show_loading(const QString& message);
    void hide_loading();
    bool is_loading() const;
    void set_now_playing(const MediaItem& item);
    void reset_transport(const std::optional<MediaItem>& item);
    // Moves the slider without emitting its signals.
    void set_position_ui(qint64 position_ms, std::optional<qint64> duration_ms = std::nullopt);
    // What the controls show of the player: pause while it plays, play otherwise; shuffle
    // and repeat checked while on, repeat with a "1" for the same track again, and tooltips
    // that name the state.
    void set_playing(bool playing);
    bool shows_playing() const { return _playing; }
    void set_shuffle(bool on);
    void set_repeat(RepeatMode mode);

    QLabel* title_label() const { return _title; }
    QLabel* artist_label() const { return _artist; }
    QLabel* elapsed_label() const { return _elapsed; }
    QLabel* total_label() const { return _total; }
    QLabel* loading_label() const { return _loading_label; }
    QSlider* progress_slider() const { return _progress; }
    QSlider* volume_slider() const { return _volume; }
    QComboBox* speed_combo() const { return _speed; }
    PlayerButton* play_button() const { return _play; }
    PlayerButton* previous_button() const { return _previous; }
    PlayerButton* next_button() const { return _next; }
    PlayerButton* shuffle_button() const { return _shuffle; }
    PlayerButton* repeat_button() const { return _repeat; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _show_cover(const QString& key);

    QLabel* _cover = nullptr;
    // A drawing of a note while the track has no picture.
    QPixmap _cover_placeholder;
    QLabel* _title = nullptr;
    QLabel* _artist = nullptr;
    QLabel* _elapsed = nullptr;
    QLabel* _total = nullptr;
    QSlider* _progress = nullptr;
    QSlider* _volume = nullptr;
    QComboBox* _speed = nullptr;
    PlayerButton* _play = nullptr;
    PlayerButton* _previous = nullptr;
    PlayerButton* _next = nullptr;
    PlayerButton* _shuffle = nullptr;
    PlayerButton* _repeat = nullptr;
    bool _playing = false;
    QFrame* _overlay = nullptr;
    QLabel* _loading_label = nullptr;
    std::optional<MediaItem> _cover_item;
};

} // namespace korvane
