// Opens images in a real hex-file window (run it under xvfb-run -a) and prints how
// soon the first lines show, how long the dump takes to complete, the longest time
// one pass of the event loop was blocked while it filled, and the added peak memory.
// Beside them, in the same run, the floor: the text widget taking the same whole
// dump in one setText and a repaint.
#include <fx.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CHexDumpText.h"
#include "CHexfile.h"
#include "CHexfileWindow.h"
#include "CSpiApp.h"
#include "PeakMemory.h"

using namespace FX;

namespace
{
// 16 << 20 is 16,777,216 bytes, the 16 MiB named in the printed headings; the vector and the
// AddBlock call both use it, so the block is exactly the size of the bytes.
constexpr uint32_t kImageSize = 16 << 20;
using Clock = std::chrono::steady_clock;

// Converting to a double in milliseconds keeps fractions, so 1500 microseconds gives 1.5 rather
// than 1.
double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Handles what is pending and paints it, as the user would see it.
void Paint(FXApp& app)
{
    // Draining pending events first lets the layout and exposures queued by create or setText be
    // handled before the repaint, and flush then sends the drawing to the display.
    app.runWhileEvents();
    app.repaint();
    app.flush(TRUE);
}

// Times are milliseconds from the window's construction; peakMiB is the peak above the base that
// ResetPeak returned, and textMiB is the divisor of the printed "x text" ratio.
struct Figures
{
    double firstMs = 0;
    double completeMs = 0;
    double longestPassMs = 0;
    double peakMiB = 0;
    double textMiB = 0;
};

Figures OpenAndFill(FXApp& app, FXMDIClient* client, FXFont* font, CHexfile* model)
{
    Figures figures;
    // Resetting here makes peakMiB count only what this window adds, not what earlier rows left at
    // their peak.
    const double base = ResetPeak();
    const auto start = Clock::now();
    auto* window = new CHexfileWindow(model, client, nullptr, nullptr);
    window->setFont(font);
    window->create();
    client->setActiveChild(window);
    Paint(app);
    // Measured after construction, create and a single Paint, so this is the first screen, not the
    // full dump.
    figures.firstMs = Ms(Clock::now() - start);
    // Each non-blocking runOneEvent is one pass of the event loop; the longest of them is the
    // worst stall a user would feel while the dump fills.
    while (window->IsLoading())
    {
        const auto pass = Clock::now();
        app.runOneEvent(FALSE);
        figures.longestPassMs = std::max(figures.longestPassMs, Ms(Clock::now() - pass));
    }
    Paint(app);
    // Measured from the same start as firstMs, so this time includes the first screen.
    figures.completeMs = Ms(Clock::now() - start);
    figures.peakMiB = PeakMiB() - base;
    // Dividing the text length by 1048576 (2^20) turns bytes into MiB.
    figures.textMiB = window->GetText()->getLength() / 1048576.0;
    // Deleting the window before returning keeps earlier rows' windows out of the client while
    // later rows are measured.
    delete window;
    return figures;
}

// The whole dump set at once into a plain text widget of the same kind.
double Floor(FXApp& app, FXMDIClient* client, FXFont* font, const std::string& text)
{
    // The 750 x 400 size matches the window size printed in the heading.
    auto* child = new FXMDIChild(client, "floor", nullptr, nullptr, 0, 20, 20, 750, 400);
    auto* frame = new FXHorizontalFrame(child, FRAME_SUNKEN | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* widget = new FXText(frame, nullptr, 0, TEXT_READONLY | LAYOUT_FILL_X | LAYOUT_FILL_Y);
    widget->setFont(font);
    child->create();
    client->setActiveChild(child);
    // The empty widget is shown and painted before the clock starts, so the timing covers only
    // setText and its repaint.
    Paint(app);
    const auto start = Clock::now();
    widget->setText(text.data(), static_cast<FXint>(text.size()));
    Paint(app);
    const double ms = Ms(Clock::now() - start);
    delete child;
    return ms;
}

const char* Verdict(bool met)
{
    return met ? "met" : "not met";
}

CHexfile* DenseImage()
{
    // Every byte is filled. Because 131 is odd, i * 131 runs through all 256 byte values every 256
    // bytes, and i / 4096 shifts that cycle every 4 KiB; for example i = 1 gives 131, and i = 4096
    // gives 536577, whose low byte is 1.
    std::vector<uint8_t> bytes(kImageSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + i / 4096);
    auto* model = new CHexfile;
    // Setting the minimum address to the block's start makes the dump begin at the data, with no
    // empty range in front of it.
    model->AddBlock(0x10000, bytes.data(), kImageSize);
    model->SetMinAddress(0x10000);
    model->SetFileName("dense.hex");
    return model;
}
} // namespace

int main(int argc, char** argv)
{
    // The application writes its settings: keep them away from the user's.
    std::string home = (std::filesystem::temp_directory_path() / "hexwindow_bench.XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the string's own buffer, which is why home.data() is passed;
    // on failure the program stops before any window exists.
    if (!mkdtemp(home.data()))
    {
        std::perror("mkdtemp");
        return 1;
    }
    // An overwrite flag of 1 replaces the user's HOME, so settings the application writes go into
    // the temporary directory.
    setenv("HOME", home.c_str(), 1);

    int status = 0;
    {
        CSpiApp app(false);
        app.init(argc, argv);
        auto* main = new FXMainWindow(&app, "hexwindow_bench", nullptr, nullptr, DECOR_ALL, 0, 0, 1000, 700);
        auto* client = new FXMDIClient(main, LAYOUT_FILL_X | LAYOUT_FILL_Y);
        FXFont font(&app, "courier", 9);
        app.create();
        font.create();
        main->show(PLACEMENT_SCREEN);
        Paint(app);

        std::printf("A 16 MiB image in one block, in a hex-file window of 750 x 400 pixels.\n"
                    "bytes/line  text MiB  first screen  complete  floor (setText)  ratio  longest pass  added peak\n");
        // Each width gets a new window and a new model; the order of the rows is 16, 8, 32.
        for (const int bytesPerLine : {16, 8, 32})
        {
            app.SetBytesPerLine(bytesPerLine);
            const Figures figures = OpenAndFill(app, client, &font, DenseImage());
            // A second, identical model feeds the text dump, so building the floor's text stays
            // outside the measured open.
            const std::unique_ptr<CHexfile> model(DenseImage());
            const auto dumpStart = Clock::now();
            const std::string text =
                CHexDumpText::Dump(*model, bytesPerLine, model->GetMinAddress(), model->GetMaxAddress());
            // dumpMs times only the model's own dump; it is printed on a line of its own and is
            // not part of floorMs.
            const double dumpMs = Ms(Clock::now() - dumpStart);
            const double floorMs = Floor(app, client, &font, text);
            // The ratio is completeMs / floorMs; for example, complete in 3.0 s against a floor of
            // 1.5 s prints 2.00x. Peak over text is computed the same way: 40 MiB over 20 MiB
            // prints 2.0x.
            std::printf("%10d  %8.1f  %9.0f ms  %6.2f s  %12.2f s  %4.2fx  %9.0f ms  %5.0f MiB (%.1fx text)\n",
                        bytesPerLine, figures.textMiB, figures.firstMs, figures.completeMs / 1000, floorMs / 1000,
                        figures.completeMs / floorMs, figures.longestPassMs, figures.peakMiB,
                        figures.peakMiB / figures.textMiB);
            // The empty string padded to 10 characters starts the note under the bytes/line
            // column.
            std::printf("%10s  (the model's own dump of it: %.2f s)\n", "", dumpMs / 1000);
        }

        // As a user opens it: the file loaded, the window made, the first screen painted.
        app.SetBytesPerLine(16);
        const std::unique_ptr<CHexfile> image(DenseImage());
        const std::string file = home + "/dense.hex";
        image->Save(file.c_str(), CHexfile::formatIntel);
        auto* loaded = new CHexfile;
        const auto openStart = Clock::now();
        // The load is timed on its own, before the window is made, so the two costs can be added
        // up as a user meets them.
        const bool read = loaded->Load(file.c_str(), CHexfile::formatUndefined) == CHexfile::resultOk;
        const double loadMs = Ms(Clock::now() - openStart);
        const Figures opened = OpenAndFill(app, client, &font, loaded);
        // For example, a 0.12 s load plus a 90 ms first screen gives 0.21 s, which meets the 0.3 s
        // target; a failed load prints "not met" whatever the time.
        const double firstScreenS = (loadMs + opened.firstMs) / 1000;
        std::printf("\nOpening a 16 MiB Intel HEX file: loaded in %.3f s, first screen after %.3f s; "
                    "target < 0.3 s: %s\n",
                    loadMs / 1000, firstScreenS, Verdict(read && firstScreenS < 0.3));
        std::filesystem::remove(file);

        std::printf("\nSparse images at 16 bytes per line:\n");
        // For each sparse image: the addresses of the two 16-byte blocks and the minimum address
        // the window is given.
        const struct
        {
            const char* name;
            int64_t first;
            int64_t second;
            int64_t min;
        } sparse[] = {{"data at 0 and at 0x80000000", 0, 0x80000000, 0},
                      {"16 bytes at 0xFFFFFFF0, min address 0", 0xFFFFFFF0, 0xFFFFFFF0, 0}};
        for (const auto& image : sparse)
        {
            auto* model = new CHexfile;
            const std::vector<uint8_t> bytes(16, 0x5A);
            model->AddBlock(image.first, bytes.data(), 16);
            if (image.second != image.first)
                model->AddBlock(image.second, bytes.data(), 16);
            model->SetMinAddress(image.min);
            const Figures figures = OpenAndFill(app, client, &font, model);
            // textMiB * 1024 gives the text size in KiB.
            std::printf("  %-40s complete %6.1f ms, %.0f KiB of text\n", image.name, figures.completeMs,
                        figures.textMiB * 1024);
        }
        status = 0;
    }
    // This runs after the inner scope has ended, so the application and its windows are gone
    // before their settings directory is removed.
    std::filesystem::remove_all(home);
    return status;
}
