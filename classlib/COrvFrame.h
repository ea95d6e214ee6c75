#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A frame of the trace monitor protocol: start magic, signed 32-bit payload
// length N, N payload bytes and end magic, every integer little-endian. The
// payload holds 32-bit integers and strings (a 32-bit length and that many
// bytes, without terminator), read from a cursor.
class COrvFrame
{
public:
    // The fixed part of a frame: both magics and the length.
    static constexpr std::size_t Overhead = 12;

    // Parses one frame from count bytes; bytes after its end magic are
    // ignored. A frame with a wrong magic is invalid; one whose length is
    // negative or larger than the bytes that follow keeps an empty payload.
    COrvFrame(uint32_t startMagic, uint32_t endMagic, const char* bytes, std::size_t count);
    // An empty frame to build.
    COrvFrame(uint32_t startMagic, uint32_t endMagic);
    virtual ~COrvFrame() = default;

    virtual bool IsValid() const { return m_bValid; }
    virtual void ResetCursor() { m_iCursor = 0; }

    void AppendInt(int32_t value);
    void AppendBytes(const std::string& bytes);
    void AppendString(const std::string& text);
    // The wire form; empty when either magic is 0.
    std::string Serialize() const;

    // false, and the cursor unmoved, when the payload holds too few bytes.
    bool ReadInt(int32_t& value);
    bool ReadString(std::string& text);
    // Payload bytes after the cursor.
    std::size_t Remaining() const;

    const std::string& GetPayload() const { return m_sPayload; }

    static int32_t GetInt(const char* bytes);
    static void PutInt(std::string& out, int32_t value);

protected:
    int32_t m_iCursor = 0;

private:
    uint32_t m_uStartMagic = 0;
    uint32_t m_uEndMagic = 0;
    std::string m_sPayload;
    int32_t m_iLength = 0;
    bool m_bValid = false;
};
