// Little-endian integers and counted text fields, from shifts on bytes.
//
// Every byte layout of the programs' files is encoded and decoded through these helpers, so the
// files are the same on any host. A counted text field of N is N+1 bytes: a length byte (0 to N)
// and N character bytes, of which those beyond the length carry no meaning.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace board {

inline std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t get_i16(const std::uint8_t* p) { return static_cast<std::int16_t>(get_u16(p)); }
inline std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

inline void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_i16(std::uint8_t* p, std::int16_t v) { put_u16(p, static_cast<std::uint16_t>(v)); }
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put_i32(std::uint8_t* p, std::int32_t v) { put_u32(p, static_cast<std::uint32_t>(v)); }

// The text of a counted field of `max` characters; a length byte above `max` reads as `max`.
inline std::string get_counted(const std::uint8_t* p, std::size_t max) {
    std::size_t len = p[0] > max ? max : p[0];
    return std::string(reinterpret_cast<const char*>(p + 1), len);
}

// Writes `text` (cut to `max`) as a counted field of `max`; unused character bytes become 0.
inline void put_counted(std::uint8_t* p, std::size_t max, std::string_view text) {
    std::size_t len = text.size() > max ? max : text.size();
    p[0] = static_cast<std::uint8_t>(len);
    std::memset(p + 1, 0, max);
    std::memcpy(p + 1, text.data(), len);
}

}  // namespace board
