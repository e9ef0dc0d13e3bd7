/*
 * Makes a small certificate family with fresh keys: a self-signed CA, then a server and a client
 * certificate signed by it, written as PEM files to a temporary folder. A failed check throws from
 * the constructor. The folder goes with the object, so it must outlive whatever still has to load
 * the files.
 */
#include "support/TestTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The deleters free OpenSSL objects also when a later require() throws.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation");
    return key;
}

// The context tells OpenSSL which certificates the value may refer to. X509_add_ext stores a copy,
// at the end for -1, so ext is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed, with its own key as signing key. Otherwise
// issuerKey must be the issuer's private key, or the signature will not verify.
Cert newCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
             long serial) {
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 version 3, which extensions need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates a clock running slightly behind, until seven days
    // (604800 seconds) ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Has to follow the filling in of the subject, which a self-signed certificate copies as its
    // issuer.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    }
    if (std::string(commonName) == "localhost")
        addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost");
    // Signing comes last because the signature covers all fields set above. X509_sign returns the
    // signature's length, hence the test for more than 0.
    require(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void writeFile(const QString& path, const std::function<int(FILE*)>& write) {
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    require(file != nullptr, "open file");
    // The result is checked after closing, so a failed write does not leave the file open.
    const int ok = write(file);
    std::fclose(file);
    require(ok == 1, "write PEM");
}

} // namespace

TestTls::TestTls() {
    require(dir_.isValid(), "temporary folder");
    const Key caKey = newKey();
    // The serial numbers 1, 2 and 3 keep certificates of the same issuer distinct.
    const Cert ca = newCert("sitekeys test CA", caKey.get(), nullptr, nullptr, 1);
    const Key serverKey = newKey();
    const Cert server = newCert("localhost", serverKey.get(), ca.get(), caKey.get(), 2);
    const Key clientKey = newKey();
    const Cert client = newCert("sitekeys test client", clientKey.get(), ca.get(), caKey.get(), 3);

    writeFile(caFile(), [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
    writeFile(serverCertFile(), [&](FILE* f) { return PEM_write_X509(f, server.get()); });
    // No cipher is given, so the key is stored unencrypted and the server loads it without a pass
    // phrase.
    writeFile(serverKeyFile(), [&](FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    writeFile(clientCertFile(), [&](FILE* f) { return PEM_write_X509(f, client.get()); });
    const QByteArray pass = clientKeyPassPhrase().toUtf8();
    writeFile(clientKeyFile(), [&](FILE* f) {
        return PEM_write_PrivateKey(f, clientKey.get(), EVP_aes_256_cbc(),
                                    reinterpret_cast<const unsigned char*>(pass.constData()),
                                    int(pass.size()), nullptr, nullptr);
    });
}
