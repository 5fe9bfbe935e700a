#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and
// localhost, made when a test first asks for them, so nothing in the
// repository can expire. They live in a temporary folder removed at exit.

#include <filesystem>

#include "platform/error.hpp"

namespace kivi_test {

struct TestCertificates {
    std::filesystem::path ca_file;    // the authority's certificate (PEM): what SSL_CERT_FILE names
    std::filesystem::path cert_file;  // the server's certificate (PEM), signed by the authority
    std::filesystem::path key_file;   // the server's private key (PEM)
};

// Made once per process; later calls give the same files.
const platform::Result<TestCertificates>& test_certificates();

}  // namespace kivi_test
