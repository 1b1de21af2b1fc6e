/*
 * Encodes a path, looks up the libvips loader that accepts the file, and calls that loader by its
 * name to get a lazily evaluated image.
 */
#include "infrastructure/images/vips_loading.h"

#include <QFile>

namespace korvane::vips_loading {

std::string local_file_name(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string find_loader(const std::string& file_name)
{
    const char* loader = vips_foreign_find_load(file_name.c_str());
    if (loader == nullptr) {
        vips_error_clear();
        return {};
    }
    return loader;
}

// Searching backwards from position 0 tests only the start, so "VipsForeignLoadJpeg" matches
// "VipsForeignLoadJpegFile".
bool loader_is(const std::string& loader, const char* family) { return loader.rfind(family, 0) == 0; }

vips::VImage load(const std::string& loader, const std::string& file_name, vips::VOption* options)
{
    vips::VImage image;
    vips::VImage::call(loader.c_str(), options->set("filename", file_name.c_str())->set("out", &image));
    return image;
}

} // namespace korvane::vips_loading
