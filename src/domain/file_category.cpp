/*
 * Sorts file paths into organizer categories by their last extension and converts categories to
 * and from text. Two constant tables hold the stored texts and the folder labels, and a third,
 * built on first use, maps each category to its extensions. organizer_category_for cuts the
 * extension from the path and looks it up in the third table for one chosen category after
 * another. A new category needs a row in all three tables.
 */
#include "domain/file_category.h"

#include "domain/enum_text.h"

#include <QHash>

namespace korvane {
namespace {

// The row order here is also the order of all_file_categories(). The size must match the rows,
// since a spare row would be zero-filled: WORD with a null text.
constexpr EnumTextTable<FileCategory, 13> CATEGORY_TEXTS{{
    {FileCategory::WORD, "word"},
    {FileCategory::EXCEL, "excel"},
    {FileCategory::POWERPOINT, "powerpoint"},
    {FileCategory::ZIP, "zip"},
    {FileCategory::RAR, "rar"},
    {FileCategory::ISO, "iso"},
    {FileCategory::APK, "apk"},
    {FileCategory::EXE, "exe"},
    {FileCategory::VIDEOS, "videos"},
    {FileCategory::MUSIC, "music"},
    {FileCategory::PHOTOS, "photos"},
    {FileCategory::PSD, "psd"},
    {FileCategory::AI, "ai"},
}};

constexpr EnumTextTable<FileCategory, 13> CATEGORY_LABELS{{
    {FileCategory::WORD, "Word"},
    {FileCategory::EXCEL, "Excel"},
    {FileCategory::POWERPOINT, "PowerPoint"},
    {FileCategory::ZIP, "Zip"},
    {FileCategory::RAR, "RAR"},
    {FileCategory::ISO, "ISO"},
    {FileCategory::APK, "APK"},
    {FileCategory::EXE, "EXE"},
    {FileCategory::VIDEOS, "Videos"},
    {FileCategory::MUSIC, "Music"},
    {FileCategory::PHOTOS, "Photos"},
    {FileCategory::PSD, "PSD"},
    {FileCategory::AI, "AI"},
}};

QSet<QString> set_of(std::initializer_list<const char*> extensions)
{
    QSet<QString> set;
    for (const char* extension : extensions)
        set.insert(QString::fromLatin1(extension));
    return set;
}

// The static is built once, at the first call, so the references that organizer_extensions_of()
// returns can be kept after the call.
const QHash<FileCategory, QSet<QString>>& extension_table()
{
    static const QHash<FileCategory, QSet<QString>> table{
        {FileCategory::WORD, set_of({".doc", ".docx", ".odt", ".rtf"})},
        {FileCategory::EXCEL, set_of({".xls", ".xlsx", ".ods", ".csv"})},
        {FileCategory::POWERPOINT, set_of({".ppt", ".pptx", ".odp"})},
        {FileCategory::ZIP, set_of({".zip", ".7z", ".gz", ".tar"})},
        {FileCategory::RAR, set_of({".rar"})},
        {FileCategory::ISO, set_of({".iso", ".img"})},
        {FileCategory::APK, set_of({".apk"})},
        {FileCategory::EXE, set_of({".exe", ".msi"})},
        {FileCategory::VIDEOS, set_of({".avi", ".flv", ".m4v", ".mkv", ".mov", ".mp4", ".wmv", ".webm"})},
        {FileCategory::MUSIC, set_of({".aac", ".m4a", ".mp3", ".ogg", ".wav", ".wma", ".flac"})},
        {FileCategory::PHOTOS, set_of({".bmp", ".gif", ".jpg", ".jpeg", ".png", ".tiff", ".heic", ".webp"})},
        {FileCategory::PSD, set_of({".psd"})},
        {FileCategory::AI, set_of({".ai", ".eps"})},
    };
    return table;
}

} // namespace

QString to_text(FileCategory category) { return enum_to_text(CATEGORY_TEXTS, category); }

FileCategory file_category_from_text(const QString& text)
{
    return enum_from_text(CATEGORY_TEXTS, text, "organizer category");
}

const QVector<FileCategory>& all_file_categories()
{
    static const QVector<FileCategory> all = [] {
        QVector<FileCategory> list;
        for (const auto& [category, text] : CATEGORY_TEXTS)
            list.append(category);
        return list;
    }();
    return all;
}

QString category_label(FileCategory category) { return enum_to_text(CATEGORY_LABELS, category); }

// The result of constFind() is dereferenced directly, so each category must have a row in
// extension_table().
const QSet<QString>& organizer_extensions_of(FileCategory category) { return *extension_table().constFind(category); }

std::optional<FileCategory> organizer_category_for(const QString& path, const QVector<FileCategory>& chosen)
{
    // Cuts after whichever separator comes last, so a dot in a folder name is not taken for an
    // extension: "C:\a.b\notes" gives "notes". With no separator both searches give -1 and the
    // whole path is kept.
    const QString name = path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" has no extension: its only dot starts the name.
    if (dot <= 0)
        return std::nullopt;
    // The dot stays, as in the table, and only the last extension counts: "backup.tar.GZ" gives
    // ".gz", which is ZIP.
    const QString extension = name.mid(dot).toLower();
    for (FileCategory category : chosen) {
        if (organizer_extensions_of(category).contains(extension))
            return category;
    }
    return std::nullopt;
}

} // namespace korvane
