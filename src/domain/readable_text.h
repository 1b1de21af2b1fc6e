#pragma once

#include <QString>

namespace korvane {

// Text for people to read. A file name that is not valid UTF-8 reaches the program with
// each undecodable byte kept as a lone surrogate, so that the name still finds its file;
// a lone surrogate cannot be drawn or written as UTF-8, so each becomes U+FFFD here.
// Surrogate pairs (characters above U+FFFF) stay as they are.
QString readable_text(const QString& text);

} // namespace korvane
