/*
 * Turns a position in a list into the progress record a worker reports for that item.
 */
#include "application/runtime/item_progress.h"

namespace korvane {

ProgressRecord item_progress(int current, int total, const QString& name)
{
    ProgressRecord record;
    record["current"] = current;
    record["total"] = total;
    record["name"] = name.toStdString();
    // The cast avoids integer division: 3 of 8 gives 37.5. A total of zero or less gives 0.0
    // instead of a division by zero.
    record["percent"] = total > 0 ? static_cast<double>(current) / total * 100.0 : 0.0;
    return record;
}

} // namespace korvane
