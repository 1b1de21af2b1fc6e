/*
 * Formats the two saved-byte counts as readable sizes, with PB as the top unit; 1536 bytes gives
 * "1.5 KB".
 */
#include "domain/entities/job_progress.h"

#include "domain/byte_size.h"

namespace korvane {

QString JobProgress::saved_size_human() const
{
    return format_byte_size(static_cast<double>(saved_size), ByteSizeTopUnit::PB);
}

QString JobProgress::total_saved_human() const
{
    return format_byte_size(static_cast<double>(total_saved), ByteSizeTopUnit::PB);
}

} // namespace korvane
