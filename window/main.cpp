#include <iostream>

#include <QApplication>

#include "batch.h"
#include "main_window.h"

int main(int argc, char* argv[]) {
    // The batch mode runs without any display, so it must come before the
    // application object, which would need one.
    if (hueloft::WantsBatch(argc, argv)) return hueloft::RunBatch(argc, argv, std::cout, std::cerr);

    QApplication application(argc, argv);
    application.setWindowIcon(HueloftIcon());
    TForm1 form;  // places itself at 205, 108
    Form1 = &form;
    form.show();
    return application.exec();
}
