#pragma once

#include "http/TSslContext.h"

// The settings both front ends read from ~/.config/sitekeys/sitekeys.conf: the TLS key's pass
// phrase (no built-in value), peer verification (on unless turned off) and the single-byte code
// page that stands for the ANSI one. Call once at start-up, before any thread starts: it sets
// that code page.
struct ProgramSettings {
    TSslContext tls;
    int parallelSites = 1; // scan/parallelSites: URL lines visited at once, 1..32
};

// The client certificate files 01cert.pem and 01key.pem are those of the working folder, or,
// when the working folder lacks them, those of filesFolder (an installed copy's data folder).
[[nodiscard]] ProgramSettings loadProgramSettings(const QString& filesFolder);
