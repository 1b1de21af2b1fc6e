/*
 * Holds the checks that feed raw bytes to the parsers of outside data and test rules that must
 * hold for whatever comes in. A check returns an empty string when the rules held, or a sentence
 * naming the broken one. Refusing the input is a pass; what counts as failure is a result that
 * contradicts itself or an exception that is not allowed. The table in readers() gives each check
 * its name, and find_reader looks it up for callers that know only the name.
 */
#include "fuzz/reader_checks.h"

#include "domain/user_error.h"
#include "domain/version_rules.h"
#include "infrastructure/ffmpeg/encoder_selector.h"
#include "infrastructure/ffmpeg/ffmpeg_probe.h"
#include "infrastructure/images/image_header_reader.h"
#include "infrastructure/media/m3u_playlist.h"
#include "infrastructure/ytdlp/info_records.h"
#include "infrastructure/ytdlp/quality.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>

namespace korvane::fuzz {
namespace {

std::string text(const QString& value) { return value.toStdString(); }

// A reader may refuse outside data only through UserError, which the program shows to the
// user; any other exception would escape a worker as an unexplained failure.
template <typename Body>
std::string allowing_user_errors(Body&& body)
{
    // The UserError handler stands first so that a refusal is never taken by the general handler
    // and reported as a failure. Something thrown that is not a std::exception passes through to
    // the caller.
    try {
        return body();
    } catch (const UserError&) {
        return {};
    } catch (const std::exception& error) {
        return std::string("unexpected exception: ") + error.what();
    }
}

std::string check_image_header(const QByteArray& input)
{
    const auto size = size_from_header_bytes(input);
    // Bytes that are no image, or too few of them, are a normal answer. The check below is skipped
    // then, because more bytes could rightly complete a header.
    if (!size)
        return {};
    if (size->first <= 0 || size->second <= 0)
        return "a size that is not positive: " + std::to_string(size->first) + "x" + std::to_string(size->second);
    // The header is read from the front: bytes after what decided the answer cannot change it.
    const auto longer = size_from_header_bytes(input + QByteArray(64, '\0'));
    // Compares the optionals, so a size that vanishes with the longer input is caught as well as
    // one that changes.
    if (longer != size)
        return "more bytes after the header changed the size";
    return {};
}

// Gives build_qualities_from_info the one-argument shape that parse_info takes as its callback.
QVector<MediaQualityOption> qualities(const nlohmann::json& record)
{
    return quality::build_qualities_from_info(record, true);
}

std::string check_ytdlp_record(const QByteArray& input)
{
    // The return type is spelled out because the body returns {}, literals and strings, from which
    // none could be deduced.
    return allowing_user_errors([&]() -> std::string {
        const std::optional<nlohmann::json> record = info_records::parse_record(input);
        if (!record)
            return {};
        const QString url = QStringLiteral("https://example.com/watch");
        // The results of these two calls are dropped; they run only to show that no record makes
        // them throw something other than UserError.
        info_records::is_playlist_record(*record);
        info_records::prepared_path(*record);
        if (info_records::platform_name(*record).isEmpty())
            return "an empty platform name";
        for (const bool audio_only : {false, true}) {
            // A record with nothing playable in one mode is refused with UserError. It is caught
            // here, inside the loop, because the outer handler would end the whole check as passed
            // and skip the other mode and parse_info.
            try {
                if (info_records::pick_playable_url(*record, audio_only).isEmpty())
                    return "an empty playable URL instead of an error";
            } catch (const UserError&) {
            }
        }
        // The page address passed in is never empty, so an empty info.url means the parser lost
        // it.
        const MediaInfo info = info_records::parse_info(*record, url, qualities);
        if (info.url.isEmpty())
            return "a media item without a page";
        if (info.estimated_size < 0)
            return "a negative estimated size: " + std::to_string(info.estimated_size);
        // Goes one level deep: entries of an entry are not visited.
        for (const MediaInfo& entry : info.entries) {
            if (entry.url.isEmpty())
                return "a playlist entry without a page";
            if (entry.estimated_size < 0)
                return "a playlist entry of negative size";
        }
        return {};
    });
}

std::string check_ytdlp_output(const QByteArray& input)
{
    return allowing_user_errors([&]() -> std::string {
        // The input plays the error output of a run that ended with 1. Even empty or unreadable
        // output must give the user some message.
        if (info_records::engine_error_text(input, 1).isEmpty())
            return "a failed run without any message";
        // The same bytes are now read as a progress line. Most input is none, and then there is
        // nothing more to check.
        const std::optional<DownloadProgressRecord> record = info_records::progress_from_line(input);
        if (!record)
            return {};
        const auto progress = record->find("progress");
        if (progress == record->end() || !progress->is_number())
            return "a progress record without a percentage";
        const double percent = progress->get<double>();
        // Written as a negation so that NaN fails: both comparisons are false for it, while "below
        // 0 or above 100" would let it through.
        if (!(percent >= 0.0 && percent <= 100.0))
            return "a percentage outside 0..100: " + std::to_string(percent);
        const auto status = record->find("status");
        if (status == record->end() || !status->is_string())
            return "a progress record without a status";
        return {};
    });
}

// Not wrapped in allowing_user_errors, so even a UserError from these parsers leaves the check as
// an exception.
std::string check_ffmpeg_output(const QByteArray& input)
{
    const QStringList encoders = encoder_selector::parse_encoder_listing(input);
    // A set drops repeats: for a, b, a it holds 2 names against 3 in the list.
    if (QSet<QString>(encoders.begin(), encoders.end()).size() != encoders.size())
        return "an encoder listed twice: " + text(encoders.join(QLatin1Char(',')));
    for (const QString& name : encoders) {
        if (name.isEmpty() || name.contains(QLatin1Char(' ')))
            return "an encoder name that cannot be passed to -c:v: '" + text(name) + "'";
    }
    // The parser must give one non-empty word even when the input holds no version.
    const QString version = encoder_selector::parse_ffmpeg_version(input);
    if (version.isEmpty() || version.contains(QLatin1Char(' ')))
        return "a version that is not one word: '" + text(version) + "'";
    // Called only to show that they survive the input; either answer is fine.
    has_version_banner(input, QStringLiteral("ffmpeg"));
    has_version_banner(input, QStringLiteral("ffprobe"));
    return {};
}

// Two version texts, one per line: the installed one and the one the server offers.
std::string check_version_text(const QByteArray& input)
{
    const int newline = input.indexOf('\n');
    // For "1.0.10\n1.0.2" the newline is at 6, so first is "1.0.10" and second is "1.0.2". Without
    // a newline the whole input is first and second is a null string. Later newlines stay in
    // second.
    const QString first = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QString second = newline < 0 ? QString() : QString::fromUtf8(input.mid(newline + 1));
    const std::vector<long long> numbers = parse_version(first);
    if (numbers.empty())
        return "a version without numbers";
    for (const long long number : numbers) {
        // A run of digits too long for long long must not wrap round into a negative number.
        if (number < 0)
            return "a negative version number";
    }
    if (is_newer_version(first, first))
        return "a version newer than itself";
    // Together with the test above this demands a strict order. Were it broken, two installations
    // could each be offered the other's version as an update.
    if (is_newer_version(first, second) && is_newer_version(second, first))
        return "two versions each newer than the other";
    return {};
}

bool same_entries(const std::vector<m3u_playlist::Entry>& a, const std::vector<m3u_playlist::Entry>& b)
{
    // Compared first so that b[i] stays in range in the loop.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].location != b[i].location || a[i].title != b[i].title || a[i].duration != b[i].duration
            || a[i].page_url != b[i].page_url)
            return false;
    }
    return true;
}

// A playlist that was read and written back must hold every entry it held, each with its
// duration; what the writer normalises (line breaks inside a title) is stable after one
// round.
std::string check_m3u_playlist(const QByteArray& input)
{
    // Problems found in this first reading are ignored, since outside data may hold bad lines.
    // Only the entries that survived it have to survive the round trip.
    const std::vector<m3u_playlist::Entry> read = m3u_playlist::parse(input).entries;
    for (const m3u_playlist::Entry& entry : read) {
        if (entry.duration < -1)
            return "a duration below -1 (unknown)";
    }
    const m3u_playlist::Parsed written = m3u_playlist::parse(m3u_playlist::write(read));
    // From here the input is the program's own output, so a single refused line is a failure.
    if (!written.problems.isEmpty())
        return "a written playlist has a line its reader refuses: " + text(written.problems.first());
    const std::vector<m3u_playlist::Entry>& once = written.entries;
    // Must come before the loop, which indexes both lists with the same i.
    if (once.size() != read.size())
        return "writing the playlist back kept " + std::to_string(once.size()) + " of " + std::to_string(read.size())
               + " entries";
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Only the duration is compared here, because a title may rightly differ after the first
        // writing.
        if (once[i].duration != read[i].duration)
            return "entry " + std::to_string(i) + " changed its duration when written back";
    }
    // The second round compares all the fields: once normalised, an entry must come back
    // unchanged.
    if (!same_entries(once, m3u_playlist::parse(m3u_playlist::write(once)).entries))
        return "a written playlist reads back differently";
    return {};
}

} // namespace

const std::vector<Reader>& readers()
{
    // Built on the first call and kept until the program ends, so the pointers find_reader hands
    // out stay valid.
    static const std::vector<Reader> all = {
        {"image_header", check_image_header}, {"ytdlp_record", check_ytdlp_record},
        {"ytdlp_output", check_ytdlp_output}, {"ffmpeg_output", check_ffmpeg_output},
        {"version_text", check_version_text}, {"m3u_playlist", check_m3u_playlist},
    };
    return all;
}

const Reader* find_reader(const std::string& name)
{
    for (const Reader& reader : readers()) {
        // Compares the text, not the pointers, because name is a std::string.
        if (name == reader.name)
            return &reader;
    }
    return nullptr;
}

} // namespace korvane::fuzz
