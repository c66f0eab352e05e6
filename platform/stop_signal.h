#pragma once
// Requests from outside to stop the program: SIGINT and SIGTERM on Linux;
// Ctrl-C, Ctrl-Break, closing the console window and the system shutting
// down on Windows; and how the usage names them. Once watched, such a request no longer ends the process
// at once: it is noted, and the program ends in its own time.

namespace corvane::platform {

// Starts noting stop requests, for the rest of the run. Call once, from the
// main thread, before any other thread is started. From then on a request
// ends the socket wait (`waitForSockets`) in progress at once, as if its
// time were up, and one that comes while no wait is in progress ends the
// next wait at once; a sleep runs on to its end. On Windows closing the
// console window or shutting down gives the program a few seconds, as the
// system allows, from the request to the end of the process. False when the
// requests could not be watched; they then end the process as before.
bool watchStopRequests();

// True once a stop request has come since `watchStopRequests`. Never blocks.
bool stopRequested();

// How a user stops the program on this system, as the usage names it:
// "Ctrl-C, SIGINT or SIGTERM" on Linux, "Ctrl-C, Ctrl-Break or closing its
// window" on Windows. A text of static storage.
const char* stopRequestNames();

// Makes a stop request from inside the process, with the same effect as one
// from outside (it is what Windows' console handler calls); safe from any
// thread. Only once `watchStopRequests` returned true: before, on Linux, it
// ends the process as a request from outside would. For tests.
void requestStop();

}  // namespace corvane::platform
