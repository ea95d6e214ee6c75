#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "OrvPaths.h"

class COrvBackgroundJob;

// The content of a file being saved, formatted into a buffer of fixed size that is
// handed to a sink whenever it fills: a file is written piece by piece, never held
// whole. While a full buffer is written on a thread of its own, the next one is
// formatted. After a failure or a cancel request nothing more reaches the sink, and
// what is formatted on lands in the buffer only to be dropped.
class CHexOutput
{
public:
    static constexpr size_t BufferSize = 256 << 10;
    // The most that one Claim may ask for.
    static constexpr size_t MaxClaim = 4096;

    // cancel: looked at before each piece is handed on; null for none.
    explicit CHexOutput(const ContentSink& sink, const std::atomic<bool>* cancel = nullptr);
    // Waits for a piece still being written.
    ~CHexOutput();
    CHexOutput(const CHexOutput&) = delete;
    CHexOutput& operator=(const CHexOutput&) = delete;

    // Room for count bytes (at most MaxClaim); Commit tells where the bytes written ended.
    char* Claim(size_t count)
    {
        if (m_uUsed + count > m_oBuffer.size())
            Flush();
        return m_oBuffer.data() + m_uUsed;
    }
    void Commit(const char* end) { m_uUsed = static_cast<size_t>(end - m_oBuffer.data()); }
    void Append(std::string_view bytes);

    // Hands on what the buffer holds and waits until every piece is written; returns 0,
    // ECANCELED or the errno of the sink's first failure.
    int Finish();
    // Nothing failed so far: writing on is of use.
    bool IsGood() const { return m_iError == 0; }

private:
    void Hand(std::string_view piece);
    // Hands on the full buffer in the background and takes the other one.
    void Flush();
    void WaitForWriter();

    const ContentSink& m_oSink;
    const std::atomic<bool>* m_pCancel;
    std::vector<char> m_oBuffer;
    // The buffer being written while m_oBuffer fills.
    std::vector<char> m_oWriting;
    size_t m_uUsed = 0;
    std::atomic<int> m_iError{0};
    // Last, so that its write ends before anything it uses.
    std::unique_ptr<COrvBackgroundJob> m_pWriter;
};
