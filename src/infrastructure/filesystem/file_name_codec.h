#pragma once

#include <QString>

// File names on Linux are bytes; most are UTF-8, but a name copied from an old disk or
// another system may not be. Qt turns the bytes it cannot decode into U+FFFD, after
// which the name no longer finds its file. This codec, installed as the locale's, decodes
// UTF-8 and keeps each byte that is not UTF-8 as a lone surrogate U+DC80 + byte, which it
// writes back as that byte: every Qt file call then reaches the file by its own bytes.
// readable_text() shows such a name with U+FFFD for each kept byte.
namespace korvane::file_name_codec {

// Installs the codec for the process (POSIX only; Windows names are UTF-16 already).
// Call once, first thing in main, before any file name is decoded.
void install();

} // namespace korvane::file_name_codec
