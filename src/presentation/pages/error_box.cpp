#include "presentation/pages/error_box.h"

#include "domain/readable_text.h"

#include <QMessageBox>

namespace korvane {

void show_error_box(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QStringLiteral("Error"), readable_text(message));
}

} // namespace korvane
