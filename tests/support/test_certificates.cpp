#include "support/test_certificates.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

namespace kivi_test {
namespace {

namespace fs = std::filesystem;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Takes the oldest code from OpenSSL's per-thread error queue; when the queue is empty, the
// message ends in "unknown error".
platform::Error openssl_error(const std::string& what) {
    const unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return platform::Error(what + ": " + text);
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context needs the issuer and the subject so that "hash" and "keyid:always" can derive
    // key identifiers from their public keys; this is why make_certificate adds extensions only
    // after X509_set_pubkey.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores its own copy, so the local extension is freed whether or not adding it
    // succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

struct Extension {
    int nid;
    const char* value;
};

// A certificate for subject_name with the given key, signed by issuer (itself when null).
platform::Result<CertPtr> make_certificate(const char* subject_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                                           long serial, std::initializer_list<Extension> extensions) {
    CertPtr cert(X509_new());
    if (!cert) return platform::fail(openssl_error("X509_new"));
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* cn = reinterpret_cast<const unsigned char*>(subject_name);
    // Version value 2 means X.509 v3, which is required for extensions. Validity runs from one
    // hour in the past to seven days (604800 seconds) ahead. The && chain stops at the first call
    // that fails.
    bool ok = X509_set_version(cert.get(), 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600) != nullptr &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) == 1 &&
              X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name) == 1 &&
              X509_set_pubkey(cert.get(), key) == 1;
    for (const auto& ext : extensions) {
        // A self-signed certificate acts as its own issuer here, so its authority key identifier
        // would refer to its own key.
        ok = ok && add_extension(cert.get(), issuer ? issuer : cert.get(), ext.nid, ext.value);
    }
    // Signing comes last because any field or extension changed after it would no longer match the
    // signature.
    ok = ok && X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0;
    if (!ok) return platform::fail(openssl_error(std::string("making the certificate for ") + subject_name));
    return cert;
}

platform::Status write_pem(const fs::path& path, X509* cert, EVP_PKEY* key) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return platform::fail("cannot write " + path.string());
    // A non-null cert is written and key is ignored; otherwise the key is written without
    // encryption.
    const bool ok = cert ? PEM_write_X509(file, cert) == 1
                         : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed even after a failed write, and a failed close also counts as an error,
    // since buffered PEM data may only reach the file then.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) return platform::fail(openssl_error("writing " + path.string()));
    return {};
}

// Removes the folder when the process ends.
struct Folder {
    fs::path path;
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// The path goes into the caller's Folder right after mkdtemp, so the folder is removed at exit
// even when a later step fails.
platform::Result<TestCertificates> make_certificates(Folder& folder) {
    std::string pattern = (fs::temp_directory_path() / "kivi-test-tls-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return platform::fail("cannot make a temporary folder");
    folder.path = pattern;

    KeyPtr ca_key(EVP_EC_gen("P-256"));
    KeyPtr server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key) return platform::fail(openssl_error("making a key"));

    // The authority gets serial 1 and signs itself with its own key; the server gets serial 2 and
    // is signed by the authority's key.
    auto ca = make_certificate("kivi test authority", ca_key.get(), nullptr, ca_key.get(), 1,
                               {{NID_basic_constraints, "critical,CA:TRUE"},
                                {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                {NID_subject_key_identifier, "hash"}});
    if (!ca) return std::unexpected(ca.error());
    auto server = make_certificate("127.0.0.1", server_key.get(), ca->get(), ca_key.get(), 2,
                                   {{NID_basic_constraints, "critical,CA:FALSE"},
                                    {NID_key_usage, "critical,digitalSignature"},
                                    {NID_ext_key_usage, "serverAuth"},
                                    {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                    {NID_subject_key_identifier, "hash"},
                                    {NID_authority_key_identifier, "keyid:always"}});
    if (!server) return std::unexpected(server.error());

    TestCertificates files{folder.path / "ca.pem", folder.path / "server.pem", folder.path / "server-key.pem"};
    for (auto status :
         {write_pem(files.ca_file, ca->get(), nullptr), write_pem(files.cert_file, server->get(), nullptr),
          write_pem(files.key_file, nullptr, server_key.get())}) {
        if (!status) return std::unexpected(status.error());
    }
    return files;
}

}  // namespace

// Initialisation of function-local statics is thread-safe, so concurrent first calls produce the
// files once; folder is declared first, so it is destroyed after files at exit.
const platform::Result<TestCertificates>& test_certificates() {
    static Folder folder;
    static const platform::Result<TestCertificates> files = make_certificates(folder);
    return files;
}

}  // namespace kivi_test
