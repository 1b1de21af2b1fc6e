#pragma once

#include <QString>

#include <vips/vips8>

#include <string>

// Opening a picture through libvips the same way everywhere: the loader libvips picks
// by content is then called by name, so that "[...]" in a file name is never read as
// load options.
namespace korvane::vips_loading {

// The path as libvips wants it: encoded the way Qt encodes names, so a file Qt listed is
// the file opened.
std::string local_file_name(const QString& path);

// The loader that accepts the file, or empty when none does (libvips' message for it is
// dropped, so its process-wide error buffer does not fill up).
std::string find_loader(const std::string& file_name);

// Loaders are named by their GObject type, "VipsForeignLoadJpegFile" and the like.
bool loader_is(const std::string& loader, const char* family);

vips::VImage load(const std::string& loader, const std::string& file_name, vips::VOption* options);

} // namespace korvane::vips_loading
