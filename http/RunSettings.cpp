/*
 * Overwrites three client fields, so a caller's own values for them must come later.
 */
#include "http/RunSettings.h"

void configureClientForRun(TSslHttpCli& client) {
    client.Accept = QStringLiteral("text/html, */*");
    client.Agent = QStringLiteral(
        "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) Gecko/20100101 Firefox/105.0");
    client.compression = true;
}
