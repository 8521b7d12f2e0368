#pragma once
// libcurl's process-wide set-up, done once before the first handle is made.

namespace qm::net {

// Calls curl_global_init exactly once per process; safe to call from any thread, any number of times.
// The matching cleanup is left to process exit, when no handle can still be in use.
void ensureCurlGlobalInit();

}  // namespace qm::net
