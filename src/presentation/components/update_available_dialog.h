#pragma once

#include "domain/entities/update_records.h"

#include <QDialog>

class QPushButton;

namespace korvane {

// Tells that a newer release exists. "Download Update" opens the release address in the
// browser and accepts; "Later" or closing rejects. Nothing is downloaded by the program.
class UpdateAvailableDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateAvailableDialog)

public:
    explicit UpdateAvailableDialog(UpdateCheckResult result, QWidget* parent = nullptr);

    QPushButton* later_button() const { return _later; }
    QPushButton* download_button() const { return _download; }

private:
    void download();

    UpdateCheckResult _result;
    QPushButton* _later = nullptr;
    QPushButton* _download = nullptr;
};

} // namespace korvane
