/*
 * Puts libvips behind the ImageLibrary interface without holding any fields; the picture calls go
 * through started() first, which sets libvips up once and keeps its answer.
 */
#pragma once

#include "infrastructure/images/image_library.h"

namespace korvane {

// The image module's one object: libvips behind the program's image calls.
class VipsImageLibrary final : public ImageLibrary {
public:
    bool started() override;
    // {0, 0} stands for a file without a loader or with an unreadable header.
    std::pair<int, int> header_size(const QString& path) override;
    std::optional<PhashGrid> grey_grid(const QString& path, PhashDecode decode) override;
    bool holds_picture(const QByteArray& bytes) override;
    std::string refusal(const QString& source, ImageFormat format) override;
    EncodeOutcome encode(const QString& source, const QString& temporary, const QString& target, const EncodePlan& plan,
                         const ImageEncodeOptions& options) override;
    void release_thread() override;
};

} // namespace korvane
