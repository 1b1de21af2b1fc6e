/*
 * Translates duplicate keep strategies to text and back. Both functions read one table, so a
 * strategy written as text is read back under the same spelling.
 */
#include "domain/entities/duplicate_group.h"

#include "domain/enum_text.h"

namespace korvane {
namespace {

// A new strategy needs a row here and a larger count; changing an existing text stops values saved
// under the old one from matching.
constexpr EnumTextTable<DuplicateKeepStrategy, 9> KEEP_STRATEGY_TEXTS{{
    {DuplicateKeepStrategy::OLDEST, "oldest"},
    {DuplicateKeepStrategy::NEWEST, "newest"},
    {DuplicateKeepStrategy::LARGEST, "largest"},
    {DuplicateKeepStrategy::SMALLEST, "smallest"},
    {DuplicateKeepStrategy::HIGHEST_RESOLUTION, "highest_resolution"},
    {DuplicateKeepStrategy::LOWEST_RESOLUTION, "lowest_resolution"},
    {DuplicateKeepStrategy::ORIGINAL_FOLDER, "original_folder"},
    {DuplicateKeepStrategy::SHORTEST_PATH, "shortest_path"},
    {DuplicateKeepStrategy::BEST, "best"},
}};

} // namespace

QString to_text(DuplicateKeepStrategy strategy) { return enum_to_text(KEEP_STRATEGY_TEXTS, strategy); }

DuplicateKeepStrategy duplicate_keep_strategy_from_text(const QString& text)
{
    return enum_from_text(KEEP_STRATEGY_TEXTS, text, "keep strategy");
}

} // namespace korvane
