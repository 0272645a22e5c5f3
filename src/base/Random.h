#pragma once

#include <random>

namespace ox {

class RandomHelper {
public:
    // The process-wide MT19937 engine, seeded once from the system random device on first use.
    // Drawing from it is not synchronised.
    static std::mt19937 &getEngine();
};

} // namespace ox
