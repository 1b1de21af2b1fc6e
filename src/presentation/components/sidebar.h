#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QPushButton;

namespace korvane {

// The navigation column: header, one button per entry grouped by section, version footer.
class Sidebar final : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(QWidget* parent = nullptr);

    // Highlights one entry (the page shown; an entry click only asks for its page) through the `active` property and
    // swaps every entry's icon to the active or inactive colour.
    void set_active(const QString& page_id);

    // Entries start disabled, saying in their tooltip that their page is not there yet;
    // the window makes an entry available when it adds its page.
    void set_available(const QString& page_id);

    QPushButton* button_for(const QString& page_id) const;

Q_SIGNALS:
    void page_selected(const QString& page_id);

private:
    struct Button {
        QString page_id;
        QString icon;
        QPushButton* widget;
    };

    QWidget* build_header();
    QWidget* build_navigation();
    QWidget* build_footer();

    QVector<Button> _buttons;
};

} // namespace korvane
