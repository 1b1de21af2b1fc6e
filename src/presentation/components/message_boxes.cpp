/*
 * Builds and runs the modal message boxes: the public functions differ only in the icon they hand
 * to show, which prepares the text, waits for the user and answers with the button chosen.
 */
#include "presentation/components/message_boxes.h"

#include "domain/readable_text.h"

namespace korvane::message_boxes {
namespace {

QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    // Only the body text goes through readable_text; the title is used as passed.
    QMessageBox box(icon, title, readable_text(text), buttons, parent);
    // QMessageBox's default format, Qt::AutoText, would render text that looks like HTML as
    // markup.
    box.setTextFormat(Qt::PlainText);
    // NoButton matches no button in the box, which leaves the choice of default to Qt.
    box.setDefaultButton(default_button);
    box.exec();
    // Closing the box counts as pressing its escape button; with a lone Ok, that is Ok.
    return box.standardButton(box.clickedButton());
}

} // namespace

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button)
{
    return show(QMessageBox::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(QMessageBox::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(QMessageBox::Critical, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(QMessageBox::Question, parent, title, text, buttons, default_button);
}

} // namespace korvane::message_boxes
