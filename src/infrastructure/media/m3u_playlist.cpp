#include "infrastructure/media/m3u_playlist.h"

#include <QStringList>

namespace korvane::m3u_playlist {
namespace {

const QLatin1String HEADER("#EXTM3U");
const QLatin1String INFO_TAG("#EXTINF:");
const QLatin1String PAGE_TAG("#EXTKORVANE-PAGE:");
constexpr double LONGEST_SECONDS = 1e15;

// A title or address spanning lines would end its entry early and turn the rest into a
// location of its own.
QString one_line(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.trimmed();
}

} // namespace

QByteArray write(const std::vector<Entry>& entries)
{
    QString text = HEADER + QLatin1Char('\n');
    for (const Entry& entry : entries) {
        text += INFO_TAG + QString::number(entry.duration < 0 ? -1 : entry.duration) + QLatin1Char(',')
                + one_line(entry.title) + QLatin1Char('\n');
        if (!entry.page_url.isEmpty())
            text += PAGE_TAG + one_line(entry.page_url) + QLatin1Char('\n');
        text += one_line(entry.location) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::vector<Entry> parse(const QByteArray& content)
{
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::vector<Entry> entries;
    Entry pending;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(INFO_TAG)) {
            const QString info = line.mid(INFO_TAG.size());
            const int comma = info.indexOf(QLatin1Char(','));
            // Attributes (key="value") may stand between the duration and the comma.
            const QString duration_text = (comma < 0 ? info : info.left(comma)).section(QLatin1Char(' '), 0, 0);
            bool ok = false;
            const double seconds = duration_text.toDouble(&ok);
            // A length no medium has (and infinity) is as unknown as a missing one, and
            // could not be held as a whole number of seconds anyway.
            pending.duration = ok && seconds >= 0 && seconds < LONGEST_SECONDS ? static_cast<qint64>(seconds) : -1;
            pending.title = comma < 0 ? QString() : info.mid(comma + 1).trimmed();
            continue;
        }
        if (line.startsWith(PAGE_TAG)) {
            pending.page_url = line.mid(PAGE_TAG.size()).trimmed();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        pending.location = line;
        entries.push_back(pending);
        pending = Entry{};
    }
    return entries;
}

} // namespace korvane::m3u_playlist
