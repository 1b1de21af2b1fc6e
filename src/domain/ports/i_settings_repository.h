/*
 * Abstract interface that loads and saves the application settings as one whole record.
 */
#pragma once

#include "domain/entities/app_settings.h"

namespace korvane {

class ISettingsRepository {
public:
    virtual ~ISettingsRepository() = default;
    virtual AppSettings get() const = 0;
    virtual void save(const AppSettings& settings) = 0;
};

} // namespace korvane
