/*
 * Tells whether https can be used: it checks libcurl's TLS feature bit and back-end name, then
 * sets two TLS options on a throwaway handle, with no connection made.
 */
#include "http/TlsSupport.h"

#include "http/TSslHttpCli.h"

#include <curl/curl.h>

bool tlsSupportAvailable() {
    initHttpLibrary();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !(info->features & CURL_VERSION_SSL) || !info->ssl_version)
        return false;
    CURL* probe = curl_easy_init();
    if (!probe)
        return false;
    const bool usable =
        curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(probe, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_DEFAULT)) == CURLE_OK;
    curl_easy_cleanup(probe);
    return usable;
}
