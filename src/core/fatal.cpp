#include "core/fatal.h"

#include <cstdlib>
#include <iostream>

namespace Brantoxel {

void fatalError(std::string_view message) {
    std::cerr << message << std::endl;
    std::exit(1);
}

} // namespace Brantoxel
