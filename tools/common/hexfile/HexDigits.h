#pragma once
// Hex digit pairs to bytes and back, sixteen bytes at a time where the processor has
// the vector instructions for it. A character that is no hex digit reads as 0.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvStrings.h"

namespace HexDigits
{
// The value of every character read as a hex digit; small enough to stay in the
// nearest cache.
struct DigitTable
{
    // Set in checked for a character that is no hex digit.
    static constexpr uint8_t NoDigit = 0x10;
    uint8_t value[256] = {};
    // value, or NoDigit.
    uint8_t checked[256] = {};
    static constexpr uint8_t Digit(int c)
    {
        return c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
               : c >= 'A' && c <= 'F' ? static_cast<uint8_t>(c - 'A' + 10)
               : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                                      : 0;
    }
    constexpr DigitTable()
    {
        for (int c = 0; c < 256; ++c)
        {
            value[c] = Digit(c);
            checked[c] = Digit(c) != 0 || c == '0' ? Digit(c) : NoDigit;
        }
    }
};
inline constexpr DigitTable Digits;

// The two upper-case digits of every byte.
struct PairTable
{
    char text[512] = {};
    constexpr PairTable()
    {
        for (int value = 0; value < 256; ++value)
        {
            text[2 * value] = HexDigitsUpper[value >> 4];
            text[2 * value + 1] = HexDigitsUpper[value & 0xF];
        }
    }
};
inline constexpr PairTable Pairs;

// The byte of the two digits at digits.
inline uint8_t PairValue(const char* digits)
{
    return static_cast<uint8_t>(Digits.value[static_cast<unsigned char>(digits[0])] << 4 |
                                Digits.value[static_cast<unsigned char>(digits[1])]);
}

// Two upper-case hex digits.
inline char* PutByte(char* out, uint8_t value)
{
    std::memcpy(out, Pairs.text + 2 * value, 2);
    return out + 2;
}

#if defined(__SSE2__)
// The bytes of the 16 digits at digits, in the low half; valid gets a set bit for every
// character that is a hex digit.
inline __m128i DecodeEight(const char* digits, int& valid)
{
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    // A digit or a letter is a character whose distance from '0' or from 'a' (with
    // the case bit set) lies in range: unsigned, as min tells.
    const __m128i digit = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    valid = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
    const __m128i value =
        _mm_or_si128(_mm_and_si128(digit, isDigit), _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter));
    // Each 16-bit lane holds a pair, its first digit low.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0xFF)), 4);
    const __m128i pair = _mm_or_si128(high, _mm_srli_epi16(value, 8));
    return _mm_packus_epi16(pair, _mm_setzero_si128());
}

inline __m128i DecodeEight(const char* digits)
{
    int valid;
    return DecodeEight(digits, valid);
}

// The 32 digits of 16 bytes, in text order.
inline void EncodeSixteen(__m128i bytes, char* out)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_and_si128(bytes, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
    const auto text = [](__m128i n)
    {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text(_mm_unpacklo_epi8(high, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), text(_mm_unpackhi_epi8(high, low)));
}

inline uint32_t SumOf(__m128i bytes)
{
    const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

// The count bytes whose digit pairs start at digits into bytes; returns their sum.
// Reads no further than the 2 * count digits.
inline uint32_t Decode(const char* digits, uint32_t count, uint8_t* bytes)
{
    uint32_t sum = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16)
    {
        const __m128i decoded = _mm_unpacklo_epi64(DecodeEight(digits + 2 * i), DecodeEight(digits + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), decoded);
        sum += SumOf(decoded);
    }
    for (; i + 8 <= count; i += 8)
    {
        const __m128i decoded = DecodeEight(digits + 2 * i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + i), decoded);
        sum += SumOf(decoded);
    }
#endif
    for (; i < count; ++i)
    {
        bytes[i] = PairValue(digits + 2 * i);
        sum += bytes[i];
    }
    return sum;
}

// The count (at most 8) bytes of the digits at digits, the first lowest in bytes, and
// their sum, for the few bytes of a record's count, address or checksum; false when a
// character of them is no hex digit.
inline bool DecodeFew(const char* digits, uint32_t count, uint64_t& bytes, uint32_t& sum)
{
    const auto* text = reinterpret_cast<const unsigned char*>(digits);
    uint32_t seen = 0;
    bytes = 0;
    sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t high = Digits.checked[text[2 * i]];
        const uint32_t low = Digits.checked[text[2 * i + 1]];
        seen |= high | low;
        const uint32_t byte = (high << 4 | low) & 0xFF;
        bytes |= uint64_t{byte} << 8 * i;
        sum += byte;
    }
    return (seen & DigitTable::NoDigit) == 0;
}

// Decode for digits that are taken only when each of them is a hex digit: false as soon
// as one is not, with some of the bytes perhaps written. Writes exactly count bytes, but
// reads up to 14 characters beyond the 2 * count digits.
// Inlined: a record's data is a call's worth of work.
[[gnu::always_inline]] inline bool DecodeSound(const char* digits, uint32_t count, uint8_t* bytes, uint32_t& sum)
{
#if defined(__SSE2__)
    sum = 0;
    uint32_t i = 0;
    int valid;
    int validHigh;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i decoded =
            _mm_unpacklo_epi64(DecodeEight(digits + 2 * i, valid), DecodeEight(digits + 2 * i + 16, validHigh));
        if ((valid & validHigh) != 0xFFFF)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), decoded);
        sum += SumOf(decoded);
    }
    if (i < count)
    {
        // Up to fifteen bytes more: the lanes beyond them are dropped.
        static constexpr int8_t Lanes[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const uint32_t rest = count - i;
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lanes + 16 - rest));
        // The second eight only where they are needed, so as not to read further.
        __m128i decoded = DecodeEight(digits + 2 * i, valid);
        validHigh = 0;
        if (rest > 8)
            decoded = _mm_unpacklo_epi64(decoded, DecodeEight(digits + 2 * i + 16, validHigh));
        decoded = _mm_and_si128(decoded, keep);
        const uint32_t needed = (1u << 2 * rest) - 1;
        if (((static_cast<uint32_t>(validHigh) << 16 | static_cast<uint32_t>(valid)) & needed) != needed)
            return false;
        uint8_t decodedBytes[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(decodedBytes), decoded);
        std::memcpy(bytes + i, decodedBytes, rest);
        sum += SumOf(decoded);
    }
    return true;
#else
    sum = 0;
    const auto* text = reinterpret_cast<const unsigned char*>(digits);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t high = Digits.checked[text[2 * i]];
        const uint32_t low = Digits.checked[text[2 * i + 1]];
        seen |= high | low;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        sum += bytes[i];
    }
    return (seen & DigitTable::NoDigit) == 0;
#endif
}

// count bytes as digit pairs; returns the end. Adds the bytes to sum.
inline char* Encode(char* out, const uint8_t* bytes, uint32_t count, uint32_t& sum)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16)
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        EncodeSixteen(chunk, out);
        out += 32;
        sum += SumOf(chunk);
    }
#endif
    for (; i < count; ++i)
    {
        sum += bytes[i];
        out = PutByte(out, bytes[i]);
    }
    return out;
}
} // namespace HexDigits
