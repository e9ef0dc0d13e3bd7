#include "links/UrlEncoding.h"

#include "text/Positions.h"
#include "text/ShuttingDown.h"
#include "text/TStringList.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int Threshold = 1026; // U+0402
constexpr int Base = 36;
constexpr int TMin = 1;
constexpr int TMax = 26;
constexpr int Skew = 38;
constexpr int Damp = 700;
constexpr int InitialBias = 72;
constexpr int InitialN = 128;

// Signed 32-bit arithmetic that wraps instead of overflowing, as the encoder has no overflow
// checks.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Marks on the positions of a label and the number of marks in a range, each in log time.
class PositionCounter {
public:
    explicit PositionCounter(std::int32_t size) : tree_(std::size_t(size) + 1, 0) {}

    void mark(std::int32_t position) {
        for (auto i = std::size_t(position) + 1; i < tree_.size(); i += i & (~i + 1))
            ++tree_[i];
    }
    // Marks in [from, to).
    [[nodiscard]] std::int32_t countIn(std::int32_t from, std::int32_t to) const {
        return before(to) - before(from);
    }

private:
    [[nodiscard]] std::int32_t before(std::int32_t end) const {
        std::int32_t sum = 0;
        for (auto i = std::size_t(end); i > 0; i -= i & (~i + 1))
            sum += tree_[i];
        return sum;
    }

    std::vector<std::int32_t> tree_;
};

void appendPercentUtf8(QString& out, char16_t unit) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    // A lone surrogate has no UTF-8 form of its own: it stands for U+FFFD.
    const char32_t cp = (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit;
    unsigned char bytes[3];
    int count;
    if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        count = 2;
    } else {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        count = 3;
    }
    for (int i = 0; i < count; ++i) {
        out += u'%';
        out += QChar(Hex[bytes[i] >> 4]);
        out += QChar(Hex[bytes[i] & 0x0F]);
    }
}

// A label as the label splitter reads it back: quoted when it holds a blank or a control
// character or starts with a double quote, so that encoding an encoded URL changes nothing.
QString asLabelText(const QString& label) {
    bool quote = label.startsWith(u'"');
    for (QChar c : label)
        quote = quote || c.unicode() <= 0x20;
    if (!quote)
        return label;
    QString quoted = label;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// A host part that splitting into labels, encoding each and joining them again gives back as it
// is: no quote, blank or control character, nothing Punycode would encode.
bool isPlainHost(QStringView labels) {
    return std::all_of(labels.begin(), labels.end(), [](QChar c) {
        return c.unicode() > 0x20 && c != u'"' && c.unicode() <= Threshold;
    });
}

QString encodePath(QStringView path) {
    QString out;
    out.reserve(path.size());
    for (qsizetype at = 0; at < path.size();) {
        // The run of units sent as they are, then one unit percent-encoded.
        qsizetype end = at;
        while (end < path.size() && path[end].unicode() <= 0xBF)
            ++end;
        out += path.sliced(at, end - at);
        if (end < path.size())
            appendPercentUtf8(out, path[end].unicode());
        at = end + 1;
    }
    return out;
}

} // namespace

QString EncodeRequestUrl(QStringView url) {
    int i = text::pos(u"/", url, 9);
    if (i == 0)
        i = static_cast<int>(url.size()) + 1;
    const QStringView hostPart = url.left(i - 1);
    const QString path = encodePath(url.mid(i - 1));

    QStringView labelsText = hostPart;
    QString result;
    const qsizetype schemeEnd = hostPart.indexOf(u"://");
    if (schemeEnd >= 0) {
        result = hostPart.left(schemeEnd + 3).toString();
        labelsText = hostPart.mid(schemeEnd + 3);
    }
    if (isPlainHost(labelsText))
        return hostPart.toString() + path;
    // U+0000 is a control character like the others: it ends a label instead of the host.
    QString hostText = labelsText.toString();
    hostText.replace(QChar(0), QChar(u' '));
    TStringList labels;
    labels.setDelimitedText(hostText, u'.');
    for (int k = 0; k < labels.count(); ++k) {
        if (k > 0)
            result += u'.';
        result += asLabelText(PunycodeEncodeLabel(labels[k]));
    }
    return result + path;
}

namespace {

// A delta as Punycode's variable-length integer with the bias given.
void appendDelta(QString& out, std::int32_t delta, std::int32_t bias) {
    std::int32_t q = delta;
    for (std::int32_t k = Base;; k = wrap(std::int64_t(k) + Base)) {
        if (applicationShuttingDown())
            break;
        const std::int32_t t = k <= bias ? TMin : (k >= bias + TMax ? TMax : k - bias);
        if (q < t)
            break;
        out += PunycodeDigit(t + (q - t) % (Base - t));
        q = (q - t) / (Base - t);
    }
    out += PunycodeDigit(q);
}

} // namespace

QString PunycodeEncodeLabel(QStringView label) {
    if (std::none_of(label.begin(), label.end(), [](QChar c) { return c.unicode() > Threshold; }))
        return label.toString();

    QString out = QStringLiteral("xn--");
    for (QChar c : label)
        if (c.unicode() < Threshold)
            out += c;
    const auto b = static_cast<std::int32_t>(out.size() - 4); // the basic code units
    std::int32_t h = b;
    if (b > 0)
        out += u'-';

    // The passes go through the label once per distinct code unit m from InitialN up, adding 1 to
    // delta for every code unit below max(m, Threshold) and emitting a digit group at every m.
    // Instead of walking the label each time, the positions of every code unit are visited in
    // order of (value, position), and the units counted between two of them are summed by a
    // Fenwick tree of the positions whose units count: a label of L units costs L log L.
    const auto length = static_cast<std::int32_t>(label.size());
    std::vector<std::int32_t> byValue(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i)
        byValue[std::size_t(i)] = i;
    std::stable_sort(byValue.begin(), byValue.end(), [&](std::int32_t x, std::int32_t y) {
        return label[x].unicode() < label[y].unicode();
    });
    PositionCounter counted(length);
    std::size_t nextToCount = 0; // into byValue: units not yet marked as counted
    const auto countBelow = [&](std::int32_t limit) {
        while (nextToCount < byValue.size() && label[byValue[nextToCount]].unicode() < limit)
            counted.mark(byValue[nextToCount++]);
    };
    countBelow(Threshold);
    std::size_t next = 0; // into byValue: the first unit of value n or more
    while (next < byValue.size() && label[byValue[next]].unicode() < InitialN)
        ++next;

    std::int32_t n = InitialN;
    std::int32_t delta = 0;
    std::int32_t bias = InitialBias;
    while (h < length) {
        if (next == byValue.size())
            break;
        const std::int32_t m = label[byValue[next]].unicode();
        delta = wrap(std::int64_t(delta) + std::int64_t(m - n) * (std::int64_t(h) + 1));
        n = m;
        countBelow(qMax(m, Threshold));
        std::int32_t from = 0; // the first position not yet counted into delta
        for (; next < byValue.size() && label[byValue[next]].unicode() == m; ++next) {
            const std::int32_t at = byValue[next];
            delta = wrap(std::int64_t(delta) + counted.countIn(from, at + 1));
            from = at + 1;
            appendDelta(out, delta, bias);
            bias = PunycodeAdapt(delta, h + 1, h == b);
            delta = 0;
            ++h;
        }
        delta = wrap(std::int64_t(delta) + counted.countIn(from, length) + 1);
        n = wrap(std::int64_t(n) + 1);
    }
    return out;
}

int PunycodeAdapt(int delta, int numpoints, bool firstTime) {
    delta = firstTime ? delta / Damp : delta / 2;
    if (numpoints != 0)
        delta = wrap(std::int64_t(delta) + delta / numpoints);
    int k = 0;
    while (delta > ((Base - TMin) * TMax) / 2) {
        delta /= Base - TMin;
        k += Base;
    }
    const std::int64_t divisor = std::int64_t(delta) + Skew;
    // Only a wrapped-around delta can make the divisor 0; the label is garbage then anyway.
    if (divisor == 0)
        return k;
    return wrap(k + (std::int64_t(Base) * delta) / divisor);
}

QChar PunycodeDigit(int d) {
    return QChar(static_cast<char16_t>(d < 26 ? u'a' + d : u'0' + (d - 26)));
}
