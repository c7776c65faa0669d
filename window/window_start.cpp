#include "window_start.h"

#include <ostream>
#include <string>

#include <QFile>
#include <QLineEdit>

#include "int_syntax.h"
#include "pair_files.h"
#include "savestate.h"

std::optional<WindowStart> ParseWindowStart(int argc, const char* const* argv, std::ostream& err) {
    WindowStart start;
    if (argc < 2) return start;
    auto wrong = [&err](const std::string& why) {
        err << "hueloft: " << why << "; expected no argument, or --view [--fb-width N] [PAIR]\n";
        return std::nullopt;
    };
    if (std::string(argv[1]) != "--view") return wrong("unknown start '" + std::string(argv[1]) + "'");
    start.view = true;
    int next = 2;
    const bool widthGiven = next < argc && std::string(argv[next]) == "--fb-width";
    if (widthGiven) {
        // Read as the batch mode reads it.
        const std::optional<std::int32_t> width = next + 1 < argc ? hueloft::ParseInteger(argv[next + 1]) : std::nullopt;
        if (!width || *width < 1 || *width > hueloft::kMaxFrameBufferWidth)
            return wrong("--fb-width takes a width of 1 to 32768 words");
        start.fbWidth = *width;
        next += 2;
    }
    if (next < argc) start.pair = QFile::decodeName(argv[next++]);
    if (next < argc) return wrong("more than one PAIR");
    // A savestate's frame buffer is always 1024 words a row.
    const std::string pair = QFile::encodeName(start.pair).toStdString();
    if (widthGiven && hueloft::IsSavestateFile(pair))
        return wrong("--fb-width goes only with a frame buffer file, not with the savestate " + pair);
    return start;
}

OpenWindows ShowWindows(const WindowStart& start) {
    OpenWindows windows;
    windows.form = std::make_unique<TForm1>();  // places itself at 205, 108
    Form1 = windows.form.get();
    windows.form->show();
    if (!start.view) return windows;

    windows.form->setFrameBufferWidth(start.fbWidth);
    windows.view = std::make_unique<ViewWindow>(*windows.form);
    windows.view->show();
    windows.view->placeBeside(*windows.form);
    if (!start.pair.isEmpty()) {
        // As browsing fills them; a frame buffer file does not use the DIB path.
        windows.form->path_bmp->setText(start.pair);
        const std::string dib = hueloft::StatePathFor(QFile::encodeName(start.pair).toStdString());
        windows.form->path_dib->setText(QFile::decodeName(QByteArray::fromStdString(dib)));
        windows.form->but_okClick();
    }
    return windows;
}
