#pragma once

// Whether libcurl has a TLS back end that initialises, so that https sites can be fetched.
[[nodiscard]] bool tlsSupportAvailable();
