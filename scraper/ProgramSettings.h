#pragma once

#include "http/TSslContext.h"

// The settings both front ends read from ~/.config/sitekeys/sitekeys.conf: the TLS key's pass
// phrase (no built-in value), peer verification (on unless turned off) and the single-byte code
// page that stands for the ANSI one. Call once at start-up, before any thread starts: it sets
// that code page.
struct ProgramSettings {
    TSslContext tls; // the client certificate files 01cert.pem and 01key.pem of the working folder
};

[[nodiscard]] ProgramSettings loadProgramSettings();
