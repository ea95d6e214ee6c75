/*
 * Collects a whole file's contents in memory by running WriteTo through a CHexOutput whose sink
 * appends each piece to output.
 */
#include "CHexWriter.h"

#include "CHexOutput.h"

bool CHexWriter::Write(const CHexfile& model, std::string& output)
{
    if (!CanWrite(model))
        return false;
    const ContentSink append = [&](std::string_view piece)
    {
        output.append(piece);
        return 0;
    };
    CHexOutput buffer(append);
    WriteTo(model, buffer);
    buffer.Finish();
    return true;
}
