#pragma once
/// The process-wide uniform pseudo-random generator, seeded from the clock.
/// Every draw and reseeding is atomic, so worker threads may share it.
#include <cstddef>
#include <cstdint>

namespace plat {

/// One number uniform in [0, 1).
double random_unit();
/// Count consecutive draws of random_unit, taken under one lock.
void random_units(double* out, std::size_t count);
/// Starts the sequence again from Seed.
void random_seed(std::uint64_t seed);

} // namespace plat
