#include <iostream>

#include <QApplication>

#include "batch.h"
#include "window_start.h"

int main(int argc, char* argv[]) {
    // The batch mode runs without any display, so it must come before the
    // application object, which would need one.
    if (hueloft::WantsBatch(argc, argv)) return hueloft::RunBatch(argc, argv, std::cout, std::cerr);
    const std::optional<WindowStart> start = ParseWindowStart(argc, argv, std::cerr);
    if (!start) {
        hueloft::PrintBatchUsage(std::cerr);
        return 2;
    }

    QApplication application(argc, argv);
    application.setWindowIcon(HueloftIcon());
    OpenWindows windows = ShowWindows(*start);
    return application.exec();
}
