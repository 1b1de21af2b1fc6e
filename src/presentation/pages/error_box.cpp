/*
 * Puts up critical message boxes for a parent widget; the shorter helper fixes the title and hands
 * over to the general one.
 */
#include "presentation/pages/error_box.h"

#include "presentation/components/message_boxes.h"

namespace korvane {

void show_error_box(QWidget* parent, const QString& message)
{
    show_outside_error_box(parent, QStringLiteral("Error"), message);
}

void show_outside_error_box(QWidget* parent, const QString& title, const QString& text)
{
    message_boxes::critical(parent, title, text);
}

} // namespace korvane
