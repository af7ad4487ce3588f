#pragma once

#include <httplib.h>

// Binds a test server to 127.0.0.1 (`port`, or a free one when 0) the way all
// our fake servers need it; returns the port, or -1. The library listens with
// a backlog of 5, so many clients connecting at once would see attempts
// dropped and retried only after a second: the backlog is raised. Headers and
// body go out as separate writes, so Nagle would hold the body until the
// client's delayed acknowledgement: it is switched off.
int bindLoopback(httplib::Server &server, int port = 0);
