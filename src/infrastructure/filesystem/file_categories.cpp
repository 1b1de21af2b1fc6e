/*
 * Ties each duplicate finder category to its text name and its set of file extensions, and finds
 * the category of a path from its last extension. Two tables carry everything: one pairs
 * categories with names and sets their order, the other holds the extensions. The lists and the
 * reverse lookup are derived from these on first use and only read afterwards, so a new category
 * needs a row in both tables.
 */
#include "infrastructure/filesystem/file_categories.h"

#include "domain/enum_text.h"

#include <QHash>

#include <algorithm>

namespace korvane {
namespace {

// The row order is also the order all_duplicate_file_categories returns, and the size must follow
// the number of rows.
constexpr EnumTextTable<DuplicateFileCategory, 18> CATEGORY_TEXTS{{
    {DuplicateFileCategory::IMAGES, "images"},
    {DuplicateFileCategory::VIDEOS, "videos"},
    {DuplicateFileCategory::MUSIC, "music"},
    {DuplicateFileCategory::WORD, "word"},
    {DuplicateFileCategory::EXCEL, "excel"},
    {DuplicateFileCategory::POWERPOINT, "powerpoint"},
    {DuplicateFileCategory::PDF, "pdf"},
    {DuplicateFileCategory::ZIP, "zip"},
    {DuplicateFileCategory::RAR, "rar"},
    {DuplicateFileCategory::ISO, "iso"},
    {DuplicateFileCategory::APK, "apk"},
    {DuplicateFileCategory::EXE, "exe"},
    {DuplicateFileCategory::PSD, "psd"},
    {DuplicateFileCategory::AI, "ai"},
    {DuplicateFileCategory::TXT, "txt"},
    {DuplicateFileCategory::CSV, "csv"},
    {DuplicateFileCategory::JSON, "json"},
    {DuplicateFileCategory::XML, "xml"},
}};

// Extensions are stored as given, so write them in lower case with the dot; last_extension
// produces that form and the lookup is exact.
QSet<QString> set_of(std::initializer_list<const char*> extensions)
{
    QSet<QString> set;
    for (const char* extension : extensions)
        set.insert(QString::fromLatin1(extension));
    return set;
}

// Built on the first call and kept until the program ends, which is why extensions_of may hand out
// references into it.
const QHash<DuplicateFileCategory, QSet<QString>>& extension_table()
{
    static const QHash<DuplicateFileCategory, QSet<QString>> table{
        {DuplicateFileCategory::IMAGES,
         set_of({".bmp", ".gif", ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".webp"})},
        {DuplicateFileCategory::VIDEOS, set_of({".avi", ".flv", ".mkv", ".mov", ".mp4", ".wmv", ".webm"})},
        {DuplicateFileCategory::MUSIC, set_of({".aac", ".m4a", ".mp3", ".ogg", ".wav", ".flac"})},
        {DuplicateFileCategory::WORD, set_of({".doc", ".docx"})},
        {DuplicateFileCategory::EXCEL, set_of({".xls", ".xlsx"})},
        {DuplicateFileCategory::POWERPOINT, set_of({".ppt", ".pptx"})},
        {DuplicateFileCategory::PDF, set_of({".pdf"})},
        {DuplicateFileCategory::ZIP, set_of({".zip"})},
        {DuplicateFileCategory::RAR, set_of({".rar"})},
        {DuplicateFileCategory::ISO, set_of({".iso"})},
        {DuplicateFileCategory::APK, set_of({".apk"})},
        {DuplicateFileCategory::EXE, set_of({".exe"})},
        {DuplicateFileCategory::PSD, set_of({".psd"})},
        {DuplicateFileCategory::AI, set_of({".ai"})},
        {DuplicateFileCategory::TXT, set_of({".txt"})},
        {DuplicateFileCategory::CSV, set_of({".csv"})},
        {DuplicateFileCategory::JSON, set_of({".json"})},
        {DuplicateFileCategory::XML, set_of({".xml"})},
    };
    return table;
}

} // namespace

QString to_text(DuplicateFileCategory category) { return enum_to_text(CATEGORY_TEXTS, category); }

DuplicateFileCategory duplicate_file_category_from_text(const QString& text)
{
    return enum_from_text(CATEGORY_TEXTS, text, "file category");
}

const QVector<DuplicateFileCategory>& all_duplicate_file_categories()
{
    static const QVector<DuplicateFileCategory> all = [] {
        QVector<DuplicateFileCategory> list;
        for (const auto& [category, text] : CATEGORY_TEXTS)
            list.append(category);
        return list;
    }();
    return all;
}

// The entry is dereferenced without a check, so every category must have a row in the extension
// table.
const QSet<QString>& extensions_of(DuplicateFileCategory category) { return *extension_table().constFind(category); }

QSet<QString> extensions_for_categories(const QVector<DuplicateFileCategory>& categories)
{
    // A category given twice adds nothing new, and an empty list gives an empty set.
    QSet<QString> extensions;
    for (DuplicateFileCategory category : categories)
        extensions.unite(extension_table().value(category));
    return extensions;
}

const QSet<QString>& image_extensions()
{
    static const QSet<QString> images = [] {
        // This is a copy, so .heif joins the image tools' set but not the table: category_for_path
        // finds no category for a .heif file.
        QSet<QString> set = extension_table().value(DuplicateFileCategory::IMAGES);
        set.insert(QStringLiteral(".heif"));
        return set;
    }();
    return images;
}

QString last_extension(const QString& path)
{
    // Both kinds of slash count as separators, and a search that finds nothing gives -1. For
    // "a/b.tar.GZ" the slash is at 1 and the last dot at 7, so the result is ".gz". For
    // "my.dir/readme" the dot at 2 lies before the slash at 6, so a dot in a folder name is not
    // taken for an extension.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name (".profile") does not begin an extension.
    if (dot <= slash + 1)
        return QString();
    return path.mid(dot).toLower();
}

std::optional<DuplicateFileCategory> category_for_path(const QString& path)
{
    // Asked once per file of a scan: one lookup, not one per category. The sets do not
    // overlap; were one added that did, the category listed first would keep it.
    static const QHash<QString, DuplicateFileCategory> by_extension = [] {
        QHash<QString, DuplicateFileCategory> table;
        for (DuplicateFileCategory category : all_duplicate_file_categories()) {
            for (const QString& extension : extensions_of(category)) {
                if (!table.contains(extension))
                    table.insert(extension, category);
            }
        }
        return table;
    }();
    // A path without an extension looks up the empty string, which is not in the table, and so has
    // no category.
    const auto found = by_extension.constFind(last_extension(path));
    if (found == by_extension.constEnd())
        return std::nullopt;
    return found.value();
}

} // namespace korvane
