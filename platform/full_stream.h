// How long a write to a standard stream waits for a stream that takes nothing,
// the same on every system. A write may be interrupted, and a stream that
// another process made non-blocking may be full for a moment. Neither is a
// failure, but a stream that never takes anything must not hold the run for
// ever: after this many such answers in a row, or a full stream that stays full
// this long, the write has failed.
#pragma once

namespace platform {

constexpr int max_stalls = 1000;
constexpr int full_wait_ms = 2000;

} // namespace platform
