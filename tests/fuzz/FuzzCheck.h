// What every fuzz target shares: a reader that turns the input into values (running dry gives
// zeros, so every input decodes), and the one way a target reports a fault.
#ifndef VEXAL_FUZZ_CHECK_H
#define VEXAL_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexalfuzz {

class Bytes {
   public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Empty() const { return m_Pos >= m_Size; }
    size_t Left() const { return m_Size - m_Pos; }
    uint8_t U8() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Up to n bytes, fewer when the input ends.
    std::string Take(size_t n) {
        const size_t k = n < Left() ? n : Left();
        std::string s(reinterpret_cast<const char*>(m_Data + m_Pos), k);
        m_Pos += k;
        return s;
    }

   private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

// A difference or a broken rule: said plainly on stderr, then abort, which both libFuzzer and
// the replay driver report as a failing input.
[[noreturn]] inline void Fail(const std::string& target, const std::string& what, const std::string& context) {
    std::fprintf(stderr, "\n%s: FAULT: %s\n%s\n", target.c_str(), what.c_str(), context.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vexalfuzz

#endif
