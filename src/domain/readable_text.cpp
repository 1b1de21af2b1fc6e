/*
 * Replaces lone surrogates in a copy of the text, one unit for one, so the length stays the same;
 * a valid pair is skipped whole.
 */
#include "domain/readable_text.h"

namespace korvane {

QString readable_text(const QString& text)
{
    QString shown = text;
    for (int at = 0; at < shown.size(); ++at) {
        const char16_t unit = shown[at].unicode();
        if (QChar::isHighSurrogate(unit) && at + 1 < shown.size() && QChar::isLowSurrogate(shown[at + 1].unicode())) {
            ++at;
            continue;
        }
        if (QChar::isSurrogate(unit))
            shown[at] = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace korvane
