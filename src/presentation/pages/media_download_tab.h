#pragma once

#include "domain/entities/media_info.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace korvane {

class AppContainer;
class DownloadRequests;
class QualityList;
class UrlAnalysisBox;

// The "Single Video" and "Universal Downloader" tabs: analyse one URL, pick a quality,
// queue one download. The universal tab names the platform first and lists plain labels.
// GUI thread only.
class MediaDownloadTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaDownloadTab)

public:
    enum class Kind { SINGLE, UNIVERSAL };

    MediaDownloadTab(Kind kind, AppContainer& container, QWidget* parent = nullptr);

    UrlAnalysisBox* analysis() const { return _analysis; }
    QLabel* info_label() const { return _info; }
    QualityList* quality_list() const { return _qualities; }
    QPushButton* download_button() const { return _download; }
    // What the last Download did.
    QLabel* status_label() const { return _status; }
    // The analysis Download acts on: only ever that of the URL now in the field.
    const std::optional<MediaInfo>& result() const { return _result; }

private:
    void show_result(const MediaInfo& info);
    // The URL changed or is being analysed again: what was shown is of another URL.
    void forget_result();
    void download();

    Kind _kind;
    DownloadRequests& _requests;
    QLabel* _status = nullptr;
    UrlAnalysisBox* _analysis = nullptr;
    QLabel* _info = nullptr;
    QualityList* _qualities = nullptr;
    QPushButton* _download = nullptr;
    std::optional<MediaInfo> _result;
};

} // namespace korvane
