#include "window_start.h"

#include <ostream>
#include <string>

#include <QFile>
#include <QLineEdit>

#include "pair_files.h"

std::optional<WindowStart> ParseWindowStart(int argc, const char* const* argv, std::ostream& err) {
    WindowStart start;
    if (argc < 2) return start;
    if (std::string(argv[1]) != "--view" || argc > 3) {
        err << "hueloft: expected no argument, or --view [PAIR]\n";
        return std::nullopt;
    }
    start.view = true;
    if (argc == 3) start.pair = QFile::decodeName(argv[2]);
    return start;
}

OpenWindows ShowWindows(const WindowStart& start) {
    OpenWindows windows;
    windows.form = std::make_unique<TForm1>();  // places itself at 205, 108
    Form1 = windows.form.get();
    windows.form->show();
    if (!start.view) return windows;

    windows.view = std::make_unique<ViewWindow>(*windows.form);
    windows.view->show();
    windows.view->placeBeside(*windows.form);
    if (!start.pair.isEmpty()) {
        windows.form->path_bmp->setText(start.pair);
        const std::string dib = hueloft::StatePathFor(QFile::encodeName(start.pair).toStdString());
        windows.form->path_dib->setText(QFile::decodeName(QByteArray::fromStdString(dib)));
        windows.form->but_okClick();
    }
    return windows;
}
