#include "presentation/pages/failure_summary.h"

#include "domain/readable_text.h"
namespace korvane {
namespace {

// Enough to show what went wrong; the rest would only make the box taller than the screen.
constexpr int SHOWN_ERRORS = 5;

} // namespace

QString failure_summary(const QStringList& errors, const QString& verb)
{
    if (errors.isEmpty())
        return QString();
    QString text = QStringLiteral("\n\n%1 files could not be %2:").arg(errors.size()).arg(verb);
    for (const QString& error : errors.mid(0, SHOWN_ERRORS))
        text += QLatin1Char('\n') + readable_text(error);
    if (errors.size() > SHOWN_ERRORS)
        text += QStringLiteral("\n\u2026");
    return text;
}

} // namespace korvane
