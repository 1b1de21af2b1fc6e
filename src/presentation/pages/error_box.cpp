#include "presentation/pages/error_box.h"

#include "domain/readable_text.h"

#include <QMessageBox>

namespace korvane {

void show_error_box(QWidget* parent, const QString& message)
{
    show_outside_error_box(parent, QStringLiteral("Error"), message);
}

void show_outside_error_box(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, readable_text(text), QMessageBox::Ok, parent);
    // A message holding "<img src=...>" must not make the window load anything.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace korvane
