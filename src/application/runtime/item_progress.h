#pragma once

#include "domain/progress_record.h"

#include <QString>

namespace korvane {

// The record of a tool that walks a list of items one by one: current, total, name and
// percent, in that order, so that every such tool reads alike in the progress panel.
// Workers add their own members after these.
ProgressRecord item_progress(int current, int total, const QString& name);

} // namespace korvane
