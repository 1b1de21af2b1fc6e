#include "infrastructure/media/m3u_playlist.h"

#include <QStringList>
#include <QTextCodec>

#include <algorithm>

namespace korvane::m3u_playlist {
namespace {

const QLatin1String HEADER("#EXTM3U");
const QLatin1String INFO_TAG("#EXTINF:");
const QLatin1String PAGE_TAG("#EXTKORVANE-PAGE:");
constexpr double LONGEST_SECONDS = 1e15;
constexpr int UTF8_MIB = 106;

// A title or address spanning lines would end its entry early and turn the rest into a
// location of its own; other control characters would have the line refused when read.
QString one_line(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return line.trimmed();
}

} // namespace

QByteArray write(const std::vector<Entry>& entries)
{
    QString text = HEADER + QLatin1Char('\n');
    for (const Entry& entry : entries) {
        text += INFO_TAG + QString::number(entry.duration < 0 ? -1 : entry.duration) + QLatin1Char(',')
                + one_line(entry.title).left(MAX_TITLE_CHARS) + QLatin1Char('\n');
        if (!entry.page_url.isEmpty())
            text += PAGE_TAG + one_line(entry.page_url) + QLatin1Char('\n');
        text += one_line(entry.location) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

Parsed parse(const QByteArray& content, Encoding encoding)
{
    QByteArray bytes = content;
    static const QByteArray BOM("\xEF\xBB\xBF");
    if (bytes.startsWith(BOM)) {
        bytes.remove(0, BOM.size());
        encoding = Encoding::UTF8;
    }
    QTextCodec* const utf8 = QTextCodec::codecForMib(UTF8_MIB);
    Parsed parsed;
    Entry pending;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray raw = lines.at(index);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const auto refuse = [&](const QString& why) {
            parsed.problems.append(QStringLiteral("line %1: %2").arg(index + 1).arg(why));
            pending = Entry{};
        };
        if (raw.size() > MAX_LINE_BYTES) {
            refuse(QStringLiteral("longer than %1 bytes").arg(MAX_LINE_BYTES));
            continue;
        }
        // A NUL or another control character is no text: the rest of the line would be
        // read as a name it is not.
        if (std::any_of(raw.cbegin(), raw.cend(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return (byte < 0x20 && byte != '\t') || byte == 0x7F;
            })) {
            refuse(QStringLiteral("holds control characters (binary data?)"));
            continue;
        }
        QString decoded;
        if (encoding == Encoding::UTF8) {
            QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
            decoded = utf8->toUnicode(raw.constData(), raw.size(), &state);
            // A sequence cut off at the end of the line is as broken as a wrong one.
            if (state.invalidChars > 0 || state.remainingChars > 0) {
                refuse(QStringLiteral("not UTF-8 text"));
                continue;
            }
        } else {
            decoded = QString::fromLocal8Bit(raw);
        }
        const QString line = decoded.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(INFO_TAG)) {
            const QString info = line.mid(INFO_TAG.size());
            const int comma = info.indexOf(QLatin1Char(','));
            // Attributes (key="value") may stand between the duration and the comma.
            const QString duration_text = (comma < 0 ? info : info.left(comma)).section(QLatin1Char(' '), 0, 0);
            bool ok = false;
            const double seconds = duration_text.toDouble(&ok);
            const QString title = comma < 0 ? QString() : info.mid(comma + 1).trimmed();
            if (title.size() > MAX_TITLE_CHARS) {
                refuse(QStringLiteral("a title longer than %1 characters").arg(MAX_TITLE_CHARS));
                continue;
            }
            // A length no medium has (and infinity) is as unknown as a missing one, and
            // could not be held as a whole number of seconds anyway.
            pending.duration = ok && seconds >= 0 && seconds < LONGEST_SECONDS ? static_cast<qint64>(seconds) : -1;
            pending.title = title;
            continue;
        }
        if (line.startsWith(PAGE_TAG)) {
            pending.page_url = line.mid(PAGE_TAG.size()).trimmed();
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        pending.location = line;
        parsed.entries.push_back(pending);
        pending = Entry{};
    }
    return parsed;
}

} // namespace korvane::m3u_playlist
