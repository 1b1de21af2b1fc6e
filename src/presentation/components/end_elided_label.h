#pragma once

#include <QLabel>

namespace korvane {

// A one-line label that draws "…" at the end of a text wider than itself, while text()
// stays whole for whoever reads it. It asks for no width of its own, so a long title
// never widens the bar it sits in.
class EndElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit EndElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace korvane
