#pragma once
// The signals that ask the program to stop, for this folder's POSIX sources
// only: once stop requests are watched they are held back everywhere but in
// a socket wait, which lets them through (see stop_signal_posix.cpp).

#include <signal.h>

namespace corvane::platform {

inline constexpr int stopSignals[] = {SIGINT, SIGTERM};

}  // namespace corvane::platform
