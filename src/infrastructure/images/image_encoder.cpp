#include "infrastructure/images/image_encoder.h"

#include "infrastructure/filesystem/file_categories.h"
#include "infrastructure/filesystem/path_utils.h"
#include "infrastructure/images/image_library.h"
#include "infrastructure/images/image_probe.h"
#include "infrastructure/platform/platform.h"
#include "infrastructure/platform/working_file.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// The name as the system takes it, for messages.
std::string local_name(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool is_jpeg_extension(const QString& extension)
{
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg");
}

// First match wins, in this order: JPEG names or conversion, PNG, WebP, HEIC, the rest by
// their own extension.
EncodePlan plan_for(const QString& source, bool convert_to_jpeg)
{
    const QString extension = last_extension(source);
    if (is_jpeg_extension(extension) || convert_to_jpeg)
        return {ImageFormat::JPEG, true};
    if (extension == QLatin1String(".png"))
        return {ImageFormat::PNG, false};
    if (extension == QLatin1String(".webp"))
        return {ImageFormat::WEBP, false};
    if (extension == QLatin1String(".heic"))
        return {ImageFormat::JPEG, false};
    if (extension == QLatin1String(".tif") || extension == QLatin1String(".tiff"))
        return {ImageFormat::TIFF, false};
    if (extension == QLatin1String(".gif"))
        return {ImageFormat::GIF, false};
    if (extension == QLatin1String(".bmp"))
        return {ImageFormat::BMP, false};
    throw std::runtime_error("unsupported image type " + extension.toStdString());
}

// Below this the output's disk is taken to be full when a write fails.
constexpr qint64 FULL_DISK_BYTES = qint64{1024} * 1024;

// What a failed write most likely met, when libvips' own lines were lost.
std::string write_or_decode_cause(const QString& target)
{
    QString ignored;
    const std::optional<qint64> available = platform::free_space_bytes(QFileInfo(target).absolutePath(), &ignored);
    if (available && *available < FULL_DISK_BYTES)
        return "no space is left on the disk of " + local_name(QFileInfo(target).absolutePath());
    return "the image library could not decode the picture or write the result (damaged, incomplete or "
           "unsupported data)";
}

bool is_heic(const QString& path) { return last_extension(path) == QLatin1String(".heic"); }

bool same_file(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!second.exists())
        return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
}

// The source's bytes into the (claimed, empty) working file. An empty text on success.
std::string copy_into(const QString& source, const QString& temporary)
{
    QFile in(source);
    QFile out(temporary);
    if (!in.open(QIODevice::ReadOnly))
        return "cannot read " + local_name(source) + ": " + in.errorString().toStdString();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write into " + local_name(QFileInfo(temporary).absolutePath()) + ": "
               + out.errorString().toStdString();
    constexpr qint64 CHUNK = qint64{1} << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(CHUNK);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return "cannot copy " + local_name(source) + ": " + out.errorString().toStdString();
    }
    return out.flush() ? std::string() : "cannot copy " + local_name(source);
}

// Puts the finished working file under the target name. Whatever stood there (an earlier
// output, a user's file of the same name, or the source itself when the output folder is
// its own folder) goes to the trash first, where it can be restored from; the rename then
// never replaces a file that appeared in the meantime. An empty text on success.
std::string place(const QString& temporary, const QString& target)
{
    const std::string target_name = local_name(target);
    if (QFileInfo(temporary).size() == 0)
        return "the compressed file came out empty";
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // A file that replaces another keeps who may read it: a photo shared with the
        // group or kept private stays so once compressed in place.
        if (QFileInfo(target).isFile())
            QFile::setPermissions(temporary, QFile::permissions(target));
        const QString trashed = platform::move_to_trash(target);
        if (!trashed.isEmpty())
            return "the file already at " + target_name
                   + " could not go to the trash, so it was left as it was: " + trashed.toStdString();
    }
    const platform::RenameResult renamed = platform::rename_no_replace(temporary, target);
    switch (renamed.kind) {
    case platform::RenameResult::Kind::Done:
        return {};
    case platform::RenameResult::Kind::TargetExists:
        return "another file appeared at " + target_name + " while it was being written; it was left as it was";
    case platform::RenameResult::Kind::CrossDevice:
    case platform::RenameResult::Kind::Failed:
        break;
    }
    return "cannot put the compressed file in place at " + target_name + ": " + renamed.error.toStdString();
}

} // namespace

QString compressed_file_name(const QString& source_name, bool convert_to_jpeg)
{
    const QString extension = last_extension(source_name);
    const bool to_jpeg = convert_to_jpeg || is_jpeg_extension(extension) || extension == QLatin1String(".heic");
    if (!to_jpeg || extension == QLatin1String(".jpg"))
        return source_name;
    const QString stem = extension.isEmpty() ? source_name : source_name.left(source_name.size() - extension.size());
    return stem + QStringLiteral(".jpg");
}

std::int64_t encode_image(const QString& source, const QString& target, const ImageEncodeOptions& options)
{
    ImageLibrary* const library = image_library();
    if (library == nullptr || !library->started())
        throw std::runtime_error("the image library could not be started");
    const EncodePlan plan = plan_for(source, options.convert_to_jpeg);
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        // Only a file is ever replaced: a folder (or anything else) under the output name
        // belongs to the user.
        throw std::runtime_error("the output name is taken by something that is not a file: "
                                 + QFile::encodeName(target).toStdString());
    }
    const std::string refusal = library->refusal(source, plan.format);
    if (!refusal.empty())
        throw std::runtime_error(refusal);

    const QString temporary = path_utils::make_temp_output_path(target, last_extension(target));
    // Claimed for as long as it is being written, so that a run that clears away the
    // working files of killed runs never takes it for one of them.
    platform::WorkingFileClaim claim(temporary);
    const auto drop_temporary = [&temporary, &claim] {
        claim.release();
        QFile::remove(temporary);
    };
    if (!claim.held()) {
        const QString folder = existing.absolutePath();
        throw std::runtime_error("cannot create a file in " + local_name(folder)
                                 + (QFileInfo(folder).isDir() ? "" : ", which is not an existing folder"));
    }
    const EncodeOutcome encoded = library->encode(source, temporary, target, plan, options);
    if (!encoded.written) {
        drop_temporary();
        throw std::runtime_error(encoded.cause.empty() ? write_or_decode_cause(target) : encoded.cause);
    }

    // Re-encoding in the same format at the same size is meant to make the file smaller;
    // when it did not, the source's own bytes are the better output. A conversion, a
    // resize or the removal of metadata the user asked for is kept whatever its size: the
    // source's bytes would undo it (and would hand on the location and camera details the
    // user wanted gone).
    const std::int64_t source_size = QFileInfo(source).size();
    const bool same_format = !is_heic(source) && plan_for(source, false).format == plan.format;
    if (same_format && !encoded.resized && !encoded.dropped_metadata && QFileInfo(temporary).size() >= source_size) {
        if (same_file(source, target)) {
            drop_temporary();
            return source_size;
        }
        const std::string copied = copy_into(source, temporary);
        if (!copied.empty()) {
            drop_temporary();
            throw std::runtime_error(copied);
        }
    }
    claim.release();
    const std::string placed = place(temporary, target);
    if (!placed.empty()) {
        QFile::remove(temporary);
        throw std::runtime_error(placed);
    }
    return QFileInfo(target).size();
}

void release_encoder_thread()
{
    // Only a started libvips has per-thread state; asking one that never started crashes.
    if (ensure_vips_initialised())
        image_library()->release_thread();
}

} // namespace korvane
