// Build-time tool: turns the pixel art of IconArt.txt into GIF data and writes
// a C++ source with one array per icon, plus the About picture, which is drawn
// here from a few shapes because it is too large to keep as pixel art. Its
// second form writes pictures of the art as PNG files of a given size, the
// desktop's icons of the program.
//
//   IconCompiler <IconArt.txt> <output.cpp>
//   IconCompiler <IconArt.txt> --png <picture> <size> <output.png> [...]

#include <fx.h>
#include <FXPNGImage.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Picture
{
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<FXColor> pixels;
};

// The background is the toolkit's transparent colour; alpha 0 marks it as the
// GIF's transparent index.
const FXColor kBackground = FXRGBA(192, 192, 192, 0);

[[noreturn]] void Fail(const std::string& text)
{
    std::fprintf(stderr, "IconCompiler: %s\n", text.c_str());
    std::exit(1);
}

// The picture with each pixel repeated factor times in both directions.
Picture Scaled(const Picture& source, int factor, const std::string& name)
{
    Picture p{name, source.width * factor, source.height * factor, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(source.pixels[(y / factor) * source.width + x / factor]);
    return p;
}

const Picture& Find(const std::vector<Picture>& pictures, const std::string& name)
{
    for (const Picture& q : pictures)
        if (q.name == name)
            return q;
    Fail("the art lacks the " + name + " icon");
}

FXColor ParseColour(const std::string& hex)
{
    if (hex.size() != 6)
        Fail("colour must have 6 hex digits: " + hex);
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    if (v == 0xc0c0c0)
        return kBackground;
    return FXRGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

std::vector<Picture> ReadArt(const char* path)
{
    std::ifstream in(path);
    if (!in)
        Fail(std::string("cannot read ") + path);
    std::map<char, FXColor> palette;
    std::vector<Picture> pictures;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "colour")
        {
            std::string ch, hex;
            words >> ch >> hex;
            if (ch.size() != 1)
                Fail("bad colour line " + std::to_string(lineNo));
            palette[ch[0]] = ParseColour(hex);
        }
        else if (keyword == "icon")
        {
            Picture p;
            words >> p.name >> p.width >> p.height;
            if (p.width <= 0 || p.height <= 0)
                Fail("bad icon line " + std::to_string(lineNo));
            for (int y = 0; y < p.height; ++y)
            {
                if (!std::getline(in, line))
                    Fail(p.name + ": missing rows");
                ++lineNo;
                if (static_cast<int>(line.size()) != p.width)
                    Fail(p.name + ": row of wrong length at line " + std::to_string(lineNo));
                for (char ch : line)
                {
                    auto it = palette.find(ch);
                    if (it == palette.end())
                        Fail(p.name + ": unknown colour '" + ch + "' at line " + std::to_string(lineNo));
                    p.pixels.push_back(it->second);
                }
            }
            pictures.push_back(std::move(p));
        }
        else if (keyword == "double")
        {
            std::string name, source;
            words >> name >> source;
            pictures.push_back(Scaled(Find(pictures, source), 2, name));
        }
        else
        {
            Fail("unknown keyword at line " + std::to_string(lineNo));
        }
    }
    return pictures;
}

// The About picture: a dark blue band fading to light blue, a chip outline
// with pins near the top and circuit traces running down to the bottom.
Picture DrawAboutPicture(const Picture& chip)
{
    Picture p{"AboutPicture", 75, 242, {}};
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
    {
        const int t = y * 255 / (p.height - 1);
        const FXColor c = FXRGB(24 + t / 5, 48 + t / 3, 110 + t / 3);
        for (int x = 0; x < p.width; ++x)
            p.pixels[y * p.width + x] = c;
    }
    auto put = [&](int x, int y, FXColor c)
    {
        if (x >= 0 && x < p.width && y >= 0 && y < p.height)
            p.pixels[y * p.width + x] = c;
    };
    // The program's chip, scaled by four, centred near the top.
    const int scale = 4;
    const int left = (p.width - chip.width * scale) / 2;
    const int top = 14;
    for (int y = 0; y < chip.height * scale; ++y)
        for (int x = 0; x < chip.width * scale; ++x)
        {
            const FXColor c = chip.pixels[(y / scale) * chip.width + x / scale];
            if (c != kBackground)
                put(left + x, top + y, c);
        }
    // Traces: vertical lines with pads, copper coloured.
    const FXColor copper = FXRGB(216, 168, 72);
    const int traces[] = {14, 26, 37, 48, 60};
    for (int i = 0; i < 5; ++i)
    {
        const int x = traces[i];
        const int start = top + chip.height * scale + 4 + (i % 2) * 6;
        const int end = p.height - 20 - (i * 17) % 40;
        for (int y = start; y <= end; ++y)
        {
            put(x, y, copper);
            put(x + 1, y, copper);
        }
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 3; ++dx)
                put(x + dx, end + dy, copper);
    }
    return p;
}

// The picture in the image format that save writes.
template <typename Save>
std::string Encode(const Picture& p, const char* format, Save save)
{
    FXMemoryStream stream;
    stream.open(FXStreamSave, nullptr);
    if (!save(stream, p.pixels.data(), p.width, p.height))
        Fail(p.name + ": " + format + " encoding failed");
    // The buffer may be larger than what was written.
    const FXlong written = stream.position();
    FXuchar* data = nullptr;
    FXuval capacity = 0;
    stream.takeBuffer(data, capacity);
    stream.close();
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(written));
    FXFREE(&data);
    return bytes;
}

void WriteFile(const char* path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush())
        Fail(std::string("cannot write ") + path);
}

void WriteSource(std::vector<Picture> pictures, const char* path)
{
    pictures.push_back(DrawAboutPicture(Find(pictures, "SmallWindow")));
    std::ostringstream out;
    out << "// Generated by IconCompiler from IconArt.txt; do not edit.\n#include \"FerrowriteIcons.h\"\n";
    for (const Picture& p : pictures)
    {
        const std::string gif = Encode(p, "GIF",
                                       [](FXStream& stream, const FXColor* pixels, FXint w, FXint h)
                                       { return fxsaveGIF(stream, pixels, w, h, false); });
        out << "\nconst unsigned char g_gif" << p.name << "[" << gif.size() << "] = {";
        for (size_t i = 0; i < gif.size(); ++i)
            out << (i % 16 ? " " : "\n  ") << static_cast<int>(static_cast<unsigned char>(gif[i])) << ",";
        out << "\n};\n";
    }
    WriteFile(path, out.str());
}

// Each triple of arguments: a picture of the art, the size of the square PNG file
// (a whole multiple of the picture's), the file.
void WritePngFiles(const std::vector<Picture>& pictures, int count, char** arguments)
{
    if (!FXPNGImage::supported)
        Fail("the toolkit was built without PNG support");
    for (int i = 0; i + 2 < count; i += 3)
    {
        const Picture& p = Find(pictures, arguments[i]);
        const int size = std::atoi(arguments[i + 1]);
        if (p.width != p.height || size <= 0 || size % p.width != 0)
            Fail(p.name + " cannot be drawn at " + arguments[i + 1] + " pixels");
        WriteFile(arguments[i + 2], Encode(Scaled(p, size / p.width, p.name), "PNG", fxsavePNG));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool png = argc >= 6 && std::string(argv[2]) == "--png" && (argc - 3) % 3 == 0;
    if (argc != 3 && !png)
        Fail("usage: IconCompiler <IconArt.txt> <output.cpp>\n"
             "       IconCompiler <IconArt.txt> --png <picture> <size> <output.png> [...]");
    const std::vector<Picture> pictures = ReadArt(argv[1]);
    if (png)
        WritePngFiles(pictures, argc - 3, argv + 3);
    else
        WriteSource(pictures, argv[2]);
    return 0;
}
