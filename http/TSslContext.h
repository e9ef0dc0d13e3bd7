#pragma once

#include <QString>

// TLS settings of a TSslHttpCli, read at every https request. Plain data owned by the run.
struct TSslContext {
    // Client certificate chain and private key, presented only when both files exist. The key
    // is opened with SslPassPhrase, which is never logged or shown.
    QString SslCertFile;
    QString SslPrivKeyFile;
    QString SslPassPhrase;
    // Peer verification against the trust store (the system's one unless SslCAFile names a
    // file of trusted certificates), host name included.
    bool SslVerifyPeer = true;
    QString SslCAFile;
};
