#pragma once

#include <iconv.h>

#include <cstddef>

// One iconv conversion direction, owned. Used inside text/ only.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial shift state.
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // One call of iconv: advances in and out; (size_t)-1 with errno set when it stops early.
    size_t step(const char*& in, size_t& inLeft, char*& out, size_t& outLeft) {
        char* inPtr = const_cast<char*>(in);
        const size_t result = iconv(cd_, &inPtr, &inLeft, &out, &outLeft);
        in = inPtr;
        return result;
    }

    // Writes out what the converter still holds back at the end of the input.
    void flush(char*& out, size_t& outLeft) { iconv(cd_, nullptr, nullptr, &out, &outLeft); }

    // Converts the whole input; false when iconv cannot convert all of it.
    bool convert(const char* in, size_t inSize, char* out, size_t& outSize) {
        reset();
        char* outPtr = out;
        size_t outLeft = outSize;
        if (step(in, inSize, outPtr, outLeft) == size_t(-1) || inSize != 0)
            return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
            return false;
        outSize = size_t(outPtr - out);
        return true;
    }

private:
    iconv_t cd_;
};
