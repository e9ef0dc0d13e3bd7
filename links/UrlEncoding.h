#pragma once

#include <QString>
#include <QStringView>

// Encoding of a URL right before it is requested: host labels holding a code unit above U+0402
// become "xn--" Punycode, path code units from U+00C0 up become percent-encoded UTF-8. Nothing
// else is normalised (no case folding, spaces and U+0080..U+00BF stay). Encoding an encoded URL
// again leaves it unchanged.
[[nodiscard]] QString EncodeRequestUrl(QStringView url);

// One host label; unchanged unless some code unit lies above U+0402. Code units below U+0402
// count as basic (U+0080..U+0401 included) and are still handled by the passes.
[[nodiscard]] QString PunycodeEncodeLabel(QStringView label);

[[nodiscard]] int PunycodeAdapt(int delta, int numpoints, bool firstTime);
[[nodiscard]] QChar PunycodeDigit(int d);
