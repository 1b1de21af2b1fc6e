/*
 * Lays out the player's bar and gives its owner setters to show the current track, position and
 * modes. The setters only change what is displayed; playback itself is driven from outside. A new
 * track goes through set_now_playing for names and cover and reset_transport for the slider, then
 * set_position_ui follows the playback. Covers arrive later from the shared thumbnail store, whose
 * ready signal makes the bar ask again. A loading overlay can cover the whole bar.
 */
#include "presentation/media/transport_bar.h"

#include "presentation/components/end_elided_label.h"
#include "presentation/icons/nav_icons.h"

#include "presentation/media/duration_text.h"
#include "presentation/media/player_button.h"
#include "presentation/media/thumbnail_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {
namespace {

// Used for both the label and the picture request, so the picture fits without scaling here.
constexpr QSize COVER_SIZE(48, 48);

PlayerButton* control_button(const QString& icon_name, const QString& tip, QWidget* parent)
{
    auto* button = new PlayerButton(icon_name, 18, parent);
    button->setObjectName(QStringLiteral("playerControlBtn"));
    button->setFixedSize(34, 34);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus, or the button would also react to Space itself.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* time_label(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0:00"), parent);
    label->setObjectName(QStringLiteral("playerTime"));
    return label;
}

} // namespace

TransportBar::TransportBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("transportBar"));
    setMinimumHeight(76);
    setMaximumHeight(84);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(12);

    auto* left = new QHBoxLayout;
    left->setSpacing(10);
    // Mid grey reads on the dark and the light cover frame alike.
    _cover_placeholder = icon(QStringLiteral("music_note"), 22, QString(INACTIVE_ICON_COLOR)).pixmap(22);
    _cover = new QLabel(this);
    _cover->setObjectName(QStringLiteral("mediaThumb"));
    _cover->setFixedSize(COVER_SIZE);
    _cover->setAlignment(Qt::AlignCenter);
    _cover->setPixmap(_cover_placeholder);
    left->addWidget(_cover);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // A long title ends in "…" instead of being cut off mid-letter in a small window.
    _title = new EndElidedLabel(QStringLiteral("Nothing playing"), this);
    _title->setObjectName(QStringLiteral("playerTitle"));
    _artist = new EndElidedLabel(QString(), this);
    _artist->setObjectName(QStringLiteral("playerSubtitle"));
    // The Ignored policy keeps a long title's width out of the layout, so it cannot push the
    // controls aside; the minimum of 60 keeps a piece of it visible.
    for (QLabel* label : {_title, _artist}) {
        label->setMinimumWidth(60);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    names->addStretch();
    names->addWidget(_title);
    names->addWidget(_artist);
    names->addStretch();
    left->addLayout(names, 1);
    layout->addLayout(left, 3);

    auto* centre = new QVBoxLayout;
    centre->setSpacing(2);
    auto* progress_row = new QHBoxLayout;
    _elapsed = time_label(this);
    _progress = new QSlider(Qt::Horizontal, this);
    _progress->setObjectName(QStringLiteral("playerProgressSlider"));
    // An empty range leaves the slider nowhere to move until a track brings its duration.
    _progress->setRange(0, 0);
    _total = time_label(this);
    progress_row->addWidget(_elapsed);
    progress_row->addWidget(_progress, 1);
    progress_row->addWidget(_total);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    _shuffle = control_button(QStringLiteral("shuffle"), QString(), this);
    _previous = control_button(QStringLiteral("previous"), tr("Previous"), this);
    _play = new PlayerButton(QStringLiteral("play"), 20, this);
    _play->setObjectName(QStringLiteral("roundPlayBtn"));
    _play->setCursor(Qt::PointingHandCursor);
    _play->setFocusPolicy(Qt::NoFocus);
    _next = control_button(QStringLiteral("next"), tr("Next"), this);
    _repeat = control_button(QStringLiteral("repeat"), QString(), this);
    // Checked shows the state; whoever handles the click sets the state it leads to.
    _shuffle->setCheckable(true);
    _repeat->setCheckable(true);
    // The setters fill in the icons and tooltips left empty above, so the starting state and later
    // ones share one path. They need the buttons to exist already.
    set_playing(false);
    set_shuffle(false);
    set_repeat(RepeatMode::OFF);
    controls->addStretch();
    controls->addWidget(_shuffle);
    controls->addWidget(_previous);
    controls->addWidget(_play);
    controls->addWidget(_next);
    controls->addWidget(_repeat);
    controls->addStretch();
    centre->addLayout(controls);
    centre->addLayout(progress_row);
    // The three parts share the width 3 to 5 to 2: of 1000 pixels to divide, about 300, 500 and
    // 200, as far as their minimum widths allow.
    layout->addLayout(centre, 5);

    auto* right = new QHBoxLayout;
    right->setSpacing(8);
    _speed = new QComboBox(this);
    _speed->setObjectName(QStringLiteral("playerSpeedCombo"));
    _speed->addItems({QStringLiteral("0.5x"), QStringLiteral("0.75x"), QStringLiteral("1.0x"), QStringLiteral("1.25x"),
                      QStringLiteral("1.5x"), QStringLiteral("2.0x")});
    // The text must match one of the items exactly, or the first rate would stay selected.
    _speed->setCurrentText(QStringLiteral("1.0x"));
    // Room for "1.25x" beside the arrow: narrower, a small window cuts the rate off.
    _speed->setMinimumWidth(84);
    _speed->setToolTip(QStringLiteral("Playback speed"));
    auto* speaker = new PlayerButton(QStringLiteral("volume"), 16, this);
    speaker->setObjectName(QStringLiteral("playerVolumeIcon"));
    speaker->setFocusPolicy(Qt::NoFocus);
    // A picture beside the slider, not a control of its own.
    speaker->setAttribute(Qt::WA_TransparentForMouseEvents);
    _volume = new QSlider(Qt::Horizontal, this);
    _volume->setObjectName(QStringLiteral("playerVolumeSlider"));
    _volume->setRange(0, 100);
    _volume->setValue(80);
    // 88 wide where there is room; the smallest window takes some of it for the rate.
    _volume->setMinimumWidth(48);
    _volume->setMaximumWidth(88);
    _volume->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _volume->setToolTip(QStringLiteral("Volume"));
    right->addStretch();
    right->addWidget(_speed);
    right->addWidget(speaker);
    right->addWidget(_volume);
    layout->addLayout(right, 2);

    // A child outside the layout, so that it can lie over the other widgets; its geometry is
    // therefore set by hand in resizeEvent and show_loading.
    _overlay = new QFrame(this);
    _overlay->setObjectName(QStringLiteral("playerLoadingOverlay"));
    auto* overlay_layout = new QVBoxLayout(_overlay);
    overlay_layout->setAlignment(Qt::AlignCenter);
    _loading_label = new QLabel(QStringLiteral("Loading..."), _overlay);
    // It may carry the player's error about a file or stream.
    _loading_label->setTextFormat(Qt::PlainText);
    _loading_label->setObjectName(QStringLiteral("playerTitle"));
    _loading_label->setAlignment(Qt::AlignCenter);
    auto* busy = new QProgressBar(_overlay);
    busy->setObjectName(QStringLiteral("playerLoadingBar"));
    // A range of 0 to 0 makes Qt draw a busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setFixedWidth(180);
    busy->setTextVisible(false);
    overlay_layout->addWidget(_loading_label, 0, Qt::AlignCenter);
    overlay_layout->addWidget(busy, 0, Qt::AlignCenter);
    _overlay->hide();

    // The signal comes for any picture in the store, not just this cover; _show_cover ignores the
    // key and simply asks again. Qt drops the connection when the bar is destroyed.
    connect(&ThumbnailStore::shared(), &ThumbnailStore::ready, this, &TransportBar::_show_cover);
}

void TransportBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    _overlay->setGeometry(rect());
}

void TransportBar::show_loading(const QString& message)
{
    _loading_label->setText(message);
    _overlay->setGeometry(rect());
    // Brings the overlay above its sibling widgets, which would otherwise be able to cover it.
    _overlay->raise();
    _overlay->show();
}

void TransportBar::hide_loading() { _overlay->hide(); }

// Also false while the bar or its window is hidden, even if show_loading was called, because
// isVisible depends on the parents.
bool TransportBar::is_loading() const { return _overlay->isVisible(); }

void TransportBar::set_now_playing(const MediaItem& item)
{
    _title->setText(item.title);
    _title->setToolTip(item.title);
    _artist->setText(item.channel.isEmpty() ? QStringLiteral("Unknown artist") : item.channel);
    _total->setText(format_duration(static_cast<double>(item.duration)));
    // Stored before the call below, which reads it. The empty key passed there has no effect.
    _cover_item = item;
    _show_cover(QString());
}

void TransportBar::_show_cover(const QString&)
{
    // Pictures for other widgets may become ready before the first track is set.
    if (!_cover_item)
        return;
    const QImage image = ThumbnailStore::shared().picture(*_cover_item, COVER_SIZE);
    if (image.isNull()) {
        // Also replaces the previous track's cover, so it does not stay beside the new title while
        // the new one loads.
        _cover->setPixmap(_cover_placeholder);
        return;
    }
    _cover->setPixmap(QPixmap::fromImage(image));
}

void TransportBar::reset_transport(const std::optional<MediaItem>& item)
{
    // Lasts to the end of the method: listeners of the slider do not take this change for the user
    // seeking. The slider still repaints.
    const QSignalBlocker blocker(_progress);
    // Entries hold seconds and the slider milliseconds: 215 becomes 215000. Without an entry both
    // the range and the times go to zero.
    const qint64 duration_ms = item ? item->duration * 1000 : 0;
    _progress->setRange(0, static_cast<int>(duration_ms));
    _progress->setValue(0);
    _elapsed->setText(QStringLiteral("0:00"));
    _total->setText(format_duration(item ? static_cast<double>(item->duration) : 0.0));
}

void TransportBar::set_position_ui(qint64 position_ms, std::optional<qint64> duration_ms)
{
    const QSignalBlocker blocker(_progress);
    // An absent or zero duration leaves the range that reset_transport took from the entry.
    if (duration_ms && *duration_ms > 0)
        _progress->setRange(0, static_cast<int>(*duration_ms));
    // A negative position counts as 0, and the slider itself limits the value to its range: with a
    // range of 0 to 215000, 216000 shows as 215000. The range is set first for that reason.
    _progress->setValue(static_cast<int>(std::max<qint64>(0, position_ms)));
    // Taken from the position and not from the slider, so the time goes on counting even when the
    // range is empty.
    _elapsed->setText(format_duration(static_cast<double>(whole_seconds(std::max<qint64>(0, position_ms)))));
}

void TransportBar::set_playing(bool playing)
{
    _playing = playing;
    // The icon shows what a click will do, not the present state: pause while playing, play
    // otherwise.
    _play->set_icon_name(playing ? QStringLiteral("pause") : QStringLiteral("play"));
    _play->setToolTip(playing ? tr("Pause (Space)") : tr("Play (Space)"));
}

void TransportBar::set_shuffle(bool on)
{
    // setChecked does not emit clicked, so setting the state from outside cannot look like a press
    // of the button.
    _shuffle->setChecked(on);
    _shuffle->setToolTip(on ? tr("Shuffle: on") : tr("Shuffle: off"));
}

void TransportBar::set_repeat(RepeatMode mode)
{
    // Both repeat modes count as checked and the icon tells them apart. A click flips the check by
    // itself, so going from ALL to ONE would leave the button unchecked if it were not set again
    // here.
    _repeat->setChecked(mode != RepeatMode::OFF);
    _repeat->set_icon_name(mode == RepeatMode::ONE ? QStringLiteral("repeat_one") : QStringLiteral("repeat"));
    switch (mode) {
    case RepeatMode::OFF:
        _repeat->setToolTip(tr("Repeat: off"));
        break;
    case RepeatMode::ALL:
        _repeat->setToolTip(tr("Repeat: all"));
        break;
    case RepeatMode::ONE:
        _repeat->setToolTip(tr("Repeat: one track"));
        break;
    }
}

} // namespace korvane
