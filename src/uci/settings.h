#pragma once
// The option values a search reads, copied when "go" arrives.

#include "search/settings.h"

namespace Brantoxel {

class OptionRegistry;

SearchSettings searchSettingsFrom(const OptionRegistry& options);

} // namespace Brantoxel
