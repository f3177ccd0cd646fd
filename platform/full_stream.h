// How writes to a standard stream wait for a stream that takes nothing, the
// same on every system. A write may be interrupted, and a stream that another
// process made non-blocking may be full for a moment. Neither is a failure, so
// the write is tried again. But a stream that never takes anything must not
// hold the end of the run for long: a write answered so Max_Stalls times in a
// row has failed, and every wait of a run for room in a full stream draws on
// one budget of Wait_Budget_Ms. Once that is spent, each write is still tried,
// once, without waiting.
#pragma once

namespace platform {

constexpr int Max_Stalls = 1000;
constexpr int Wait_Budget_Ms = 2000;

} // namespace platform
