#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// The walk over the user's chosen sources: top-down, depth first, folder links not
// followed, unreadable folders skipped, excluded folders and pseudo file systems (/proc
// and the like) never entered, our own files under way never offered. Roots and excluded
// folders are taken in their canonical absolute form (however they were spelled), and a
// root given twice or inside another root is walked once; the paths produced are
// absolute.
class FileScanner final {
public:
    // Whether a link to a file is offered like the file. A tool that moves or trashes
    // copies skips them: a link is not a copy, and trashing it frees nothing.
    enum class FileLinks { OFFER, SKIP };

    // `excluded_paths` as the excluded-folders store lists them; `extensions` lower-case
    // with their dot. An absent or empty filter lets every file through.
    explicit FileScanner(const QStringList& excluded_paths = {},
                         const std::optional<QSet<QString>>& extensions = std::nullopt,
                         FileLinks file_links = FileLinks::OFFER);

    // Hands each matching file to `visit`, in walk order, as it is found. The cancel check
    // is asked on entering every folder and before every file; a stop ends the walk. With
    // `threads` above one, that many helper threads read the folders below the first
    // levels, while `visit` and the cancel check still run on the calling thread only, in
    // the same order.
    void scan(const QStringList& roots, const std::function<void(const QString&)>& visit,
              const std::function<bool()>& cancel_check = {}, int threads = 1) const;

    // The whole walk collected into one list.
    QStringList collect(const QStringList& roots, const std::function<bool()>& cancel_check = {}) const;

    // Both take an absolute, resolved path, as the walk produces them.
    bool is_excluded(const QString& path) const;
    bool includes_file(const QString& path) const;
    bool offers_file_links() const { return _file_links == FileLinks::OFFER; }

private:
    QStringList _excluded_prefixes;
    QSet<QString> _extensions;
    FileLinks _file_links = FileLinks::OFFER;
};

} // namespace korvane
