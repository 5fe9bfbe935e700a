#pragma once
// A port on 127.0.0.1 where nothing listens, for "cannot connect" cases.

namespace kivi_test {

// Bound once to find a free port, then released.
int closed_port();

}  // namespace kivi_test
