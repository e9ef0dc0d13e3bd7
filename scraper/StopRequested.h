#pragma once

// Thrown at a stop check point to end the run. Deliberately not a std::exception: the site, page
// and run regions catch std::exception and must let a stop pass through them. A catch (...) on a
// thread of the run must rethrow it.
struct StopRequested {};
