#pragma once

#include <QString>

#include <vector>

namespace korvane {

// A release version as the sequence of its dot-separated numbers: surrounding white space
// and every leading "v"/"V" removed, each piece read by its leading digits (0 when it has
// none), and an empty text read as the single number 0. "1.1-beta" is {1, 1}.
std::vector<long long> parse_version(const QString& text);

// True when `latest` orders after `current`: the first differing number decides, and of
// two sequences where one is a prefix of the other the longer is newer (1.0.2.0 > 1.0.2).
bool is_newer_version(const QString& latest, const QString& current);

// Whether outside text (an update server's answer) is a version at all: an optional "v",
// one to five dot-separated numbers, an optional short pre-release tag ("-beta.2"), 40
// characters at most. Anything else is no version to show or compare.
bool is_version_text(const QString& text);

} // namespace korvane
