#pragma once

#include "http/TSslHttpCli.h"

// Gives a client the request settings of a run that are not the client's own defaults: the Accept
// header, the browser User-Agent and compressed bodies (the idle time-out of 120 seconds, the
// limit of 10 redirects and HTTP/1.1 are the client's). The run's hooks, TLS context and body
// buffer are the caller's to attach.
void configureClientForRun(TSslHttpCli& client);
