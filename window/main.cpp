// The window program: on Linux hueloft-window, which the Qt-free hueloft runs
// for a window start; on Windows both hueloft.exe and hueloft.com, which also
// run the batch mode.

#include <iostream>

#include <QApplication>

#include "batch.h"
#include "platform.h"
#include "window_start.h"

int main(int argc, char* argv[]) {
    // The batch mode runs without any display, so it must come before the
    // application object, which would need one.
    hueloft::Utf8Argv args(argc, argv);
    // With arguments, what the program prints reaches the console it was
    // typed into, also as Windows' windowed hueloft.exe.
    if (args.argc() > 1) hueloft::UseCallerConsole();
    if (hueloft::WantsBatch(args.argc(), args.argv()))
        return hueloft::RunBatch(args.argc(), args.argv(), std::cout, std::cerr);
    const std::optional<WindowStart> start = ParseWindowStart(args.argc(), args.argv(), std::cerr);
    if (!start) {
        std::cerr << "Run 'hueloft --help' for the commands.\n";
        return 2;
    }

    QApplication application(argc, argv);
    application.setWindowIcon(HueloftIcon());
    OpenWindows windows = ShowWindows(*start);
    return application.exec();
}
