/*
 * Draws uniform doubles from one Mersenne Twister engine shared by all callers. Drawing and
 * reseeding take the same mutex, so another thread cannot split a block of numbers.
 */
#include "platform/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace plat {

namespace {
struct Generator {
    std::mutex lock;
    std::mt19937_64 engine{static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
};

Generator& generator()
{
    static Generator g;
    return g;
}
} // namespace

double random_unit()
{
    double v;
    random_units(&v, 1);
    return v;
}

void random_units(double* out, std::size_t count)
{
    Generator& g = generator();
    std::lock_guard<std::mutex> hold(g.lock);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = g.unit(g.engine);
}

void random_seed(std::uint64_t seed)
{
    Generator& g = generator();
    std::lock_guard<std::mutex> hold(g.lock);
    g.engine.seed(seed);
    // Drops anything the distribution may have kept, so later draws depend on the seed alone.
    g.unit.reset();
}

} // namespace plat
