#pragma once

#include <QProxyStyle>

namespace korvane {

// The application's style: the base style's drawing, with the program's own line icons in
// place of the base style's stock message box icons, so that a message box looks like the
// rest of the window.
class LineIconStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of `base`; null means the platform's default style.
    explicit LineIconStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;
};

} // namespace korvane
