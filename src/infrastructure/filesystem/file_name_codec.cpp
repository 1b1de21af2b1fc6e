#include "infrastructure/filesystem/file_name_codec.h"

#include "infrastructure/platform/platform.h"

#include <QStringView>
#include <QTextCodec>

namespace korvane::file_name_codec {
namespace {

constexpr char16_t ESCAPE_BASE = 0xDC00;
constexpr char16_t ESCAPE_FIRST = 0xDC80;
constexpr char16_t ESCAPE_LAST = 0xDCFF;
// Bytes of an unfinished sequence kept between two chunks of one stream.
constexpr int MAX_PENDING = 3;

// The length of the UTF-8 sequence starting at `text`, or 0 when it is not valid there:
// shortest forms only, no surrogates, nothing above U+10FFFF. `complete` says whether
// the bytes run out before the sequence does.
int sequence_length(const unsigned char* text, int available, bool* truncated)
{
    *truncated = false;
    const unsigned char lead = text[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (i >= available) {
            *truncated = true;
            return 0;
        }
        const unsigned char next = text[i];
        const unsigned char min = i == 1 ? low : 0x80;
        const unsigned char max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return 0;
    }
    return length;
}

class EscapingUtf8Codec final : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (byte-preserving)"); }
    int mibEnum() const override { return -4000; }

protected:
    QString convertToUnicode(const char* chars, int length, ConverterState* state) const override
    {
        QByteArray bytes;
        if (state != nullptr && state->remainingChars > 0) {
            for (int i = 0; i < state->remainingChars && i < MAX_PENDING; ++i)
                bytes.append(static_cast<char>(state->state_data[i]));
            state->remainingChars = 0;
        }
        bytes.append(chars, length);
        const auto* text = reinterpret_cast<const unsigned char*>(bytes.constData());
        const int size = bytes.size();
        QString result;
        result.reserve(size);
        int valid_from = 0;
        const auto flush_valid = [&](int end) {
            if (end > valid_from)
                result.append(QString::fromUtf8(bytes.constData() + valid_from, end - valid_from));
        };
        int at = 0;
        while (at < size) {
            bool truncated = false;
            const int sequence = sequence_length(text + at, size - at, &truncated);
            if (sequence > 0) {
                at += sequence;
                continue;
            }
            flush_valid(at);
            // A stream may split a sequence: its start waits for the next chunk.
            if (truncated && state != nullptr && size - at <= MAX_PENDING) {
                state->remainingChars = size - at;
                for (int i = 0; i < size - at; ++i)
                    state->state_data[i] = text[at + i];
                valid_from = size;
                at = size;
                break;
            }
            result.append(QChar(static_cast<char16_t>(ESCAPE_BASE + text[at])));
            ++at;
            valid_from = at;
        }
        flush_valid(at);
        return result;
    }

    QByteArray convertFromUnicode(const QChar* input, int length, ConverterState* /*state*/) const override
    {
        // Every file call encodes its path here: runs of ordinary text go through Qt's
        // UTF-8 encoder whole, and only the kept bytes between them one by one.
        QByteArray result;
        int run_start = 0;
        for (int at = 0; at < length; ++at) {
            const char16_t unit = input[at].unicode();
            // The low half of a real surrogate pair shares its range with the kept bytes.
            if (QChar::isHighSurrogate(unit) && at + 1 < length && input[at + 1].isLowSurrogate()) {
                ++at;
                continue;
            }
            if (unit >= ESCAPE_FIRST && unit <= ESCAPE_LAST) {
                result += QStringView(input + run_start, at - run_start).toUtf8();
                result.append(static_cast<char>(unit - ESCAPE_BASE));
                run_start = at + 1;
            }
        }
        if (run_start == 0)
            return QStringView(input, length).toUtf8();
        result += QStringView(input + run_start, length - run_start).toUtf8();
        return result;
    }
};

} // namespace

void install()
{
    if (platform::is_windows())
        return;
    // Qt keeps the codecs it is given for the life of the process.
    static auto* codec = new EscapingUtf8Codec;
    QTextCodec::setCodecForLocale(codec);
}

} // namespace korvane::file_name_codec
