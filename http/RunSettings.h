#pragma once

#include "http/TSslHttpCli.h"

// Gives a client the request settings of a run: the Accept header, the idle time-out, the
// browser User-Agent, the redirect limit and HTTP/1.1. The run's hooks, TLS context and body
// buffer are the caller's to attach.
void configureClientForRun(TSslHttpCli& client);
