#include "window_start.h"

#include <ostream>
#include <string>

#include <QLineEdit>
#include <QShortcut>

#include "disc_lookup.h"
#include "file_dialogs.h"
#include "int_syntax.h"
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
    // A file whose name starts with "--" is given as ./--name.
    if (next < argc && std::string(argv[next]).rfind("--", 0) == 0)
        return wrong("unknown option '" + std::string(argv[next]) + "'");
    if (next < argc) start.pair = TextOfPath(argv[next++]);
    if (next < argc) return wrong("more than one PAIR");
    // A savestate's frame buffer is always 1024 words a row.
    const std::string pair = PathOfText(start.pair);
    if (widthGiven && hueloft::IsSavestateFile(pair))
        return wrong("--fb-width goes only with a frame buffer file, not with the savestate " + pair);
    return start;
}

namespace {

// Holds a main window's view window: a child of the main window, so the view
// goes with it, while the view itself stays a window of its own (a child
// window would be kept above the main window).
class ViewHolder : public QObject {
public:
    explicit ViewHolder(TForm1& form) : QObject(&form) { setObjectName(QStringLiteral("view_holder")); }
    std::unique_ptr<ViewWindow> view;
};

ViewHolder& HolderOf(TForm1& form) {
    if (auto* holder = form.findChild<ViewHolder*>(QStringLiteral("view_holder"), Qt::FindDirectChildrenOnly))
        return *holder;
    return *new ViewHolder(form);
}

}  // namespace

ViewWindow& OpenView(PairDocument& document, TForm1& form) {
    ViewHolder& holder = HolderOf(form);
    const bool fresh = !holder.view;
    if (fresh) holder.view = std::make_unique<ViewWindow>(document, form);
    ViewWindow& view = *holder.view;
    view.show();
    if (fresh) view.placeBeside(form);
    if (DiscLookup* lookup = DiscLookupOf(form); fresh && lookup) lookup->addTo(view);
    view.raise();
    view.activateWindow();
    return view;
}

OpenWindows ShowWindows(const WindowStart& start) {
    OpenWindows windows;
    windows.document = std::make_unique<PairDocument>();
    PairDocument& document = *windows.document;
    windows.form = std::make_unique<TForm1>(document);  // places itself at 205, 108
    TForm1& form = *windows.form;
    // A shortcut only: the main window has no control for the view.
    auto* openView = new QShortcut(QKeySequence(Qt::Key_F4), &form);
    openView->setContext(Qt::WindowShortcut);
    QObject::connect(openView, &QShortcut::activated, &form, [&document, &form] { OpenView(document, form); });
    new DiscLookup(form, document.images());  // a child of the form
    form.show();
    if (!start.view) return windows;

    form.setFrameBufferWidth(start.fbWidth);
    windows.view = &OpenView(document, form);
    if (!start.pair.isEmpty()) {
        // As browsing fills them.
        form.path_bmp->setText(start.pair);
        form.path_dib->setText(StatePathShownFor(start.pair));
        form.but_okClick();
    }
    return windows;
}
