#pragma once

#include <QLabel>
#include <QString>

namespace korvane {

// A one-line label for a path: when the text is wider than the label it is cut in the
// middle (both the start and the file or folder name stay readable), and the whole text
// is the tooltip. It asks for no width of its own, so a long path never widens a page.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    const QString& full_text() const { return _full_text; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString _full_text;
};

} // namespace korvane
