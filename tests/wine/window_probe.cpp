// Looks at windows from inside Wine for the tests that drive Hueloft's
// Windows window with X events: where a top-level window's client area lies
// on the screen, and where its child windows lie in it (with
// QT_USE_NATIVE_WINDOWS=1 every Qt widget is a window of its own).
//
//   window_probe wait TITLE SECONDS   the client area of a visible top-level
//                                      window titled TITLE, once there is one
//                                      that takes input (no modal dialog
//                                      holds it): "X Y WIDTH HEIGHT" on the screen
//   window_probe gone TITLE SECONDS   returns once no such window is visible
//   window_probe children TITLE       "X Y WIDTH HEIGHT" of each visible window
//                                      inside it, in its client coordinates
//   window_probe titles               the visible top-level windows' titles
//
// TITLE is a whole title, or its beginning followed by '*', or several such
// separated by '|' (any of them). The status is 0,
// 1 when the deadline passed (or nothing matched), 2 for a wrong call.

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring TitleOf(HWND window) {
    std::vector<wchar_t> text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1);
    const int n = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    return std::wstring(text.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

bool MatchesOne(const std::wstring& title, const std::wstring& pattern) {
    if (!pattern.empty() && pattern.back() == L'*')
        return title.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return title == pattern;
}

bool Matches(const std::wstring& title, const std::wstring& patterns) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = patterns.find(L'|', from);
        if (MatchesOne(title, patterns.substr(from, bar == std::wstring::npos ? std::wstring::npos : bar - from)))
            return true;
        if (bar == std::wstring::npos) return false;
        from = bar + 1;
    }
}

std::vector<HWND> VisibleTopLevels() {
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (::IsWindowVisible(window) && !::IsIconic(window))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND Find(const std::wstring& pattern) {
    for (HWND window : VisibleTopLevels())
        if (Matches(TitleOf(window), pattern)) return window;
    return nullptr;
}

HWND FindEnabled(const std::wstring& pattern) {
    for (HWND window : VisibleTopLevels())
        if (::IsWindowEnabled(window) && Matches(TitleOf(window), pattern)) return window;
    return nullptr;
}

// Asks until `done` says yes or the seconds have passed.
template <typename Done>
bool Poll(double seconds, Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

POINT ClientOrigin(HWND window) {
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    return origin;
}

int Wait(const std::wstring& pattern, double seconds) {
    HWND found = nullptr;
    if (!Poll(seconds, [&] { return (found = FindEnabled(pattern)) != nullptr; })) return 1;
    RECT client;
    ::GetClientRect(found, &client);
    const POINT origin = ClientOrigin(found);
    std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    return 0;
}

int Gone(const std::wstring& pattern, double seconds) {
    return Poll(seconds, [&] { return Find(pattern) == nullptr; }) ? 0 : 1;
}

int Children(const std::wstring& pattern) {
    HWND top = Find(pattern);
    if (!top) return 1;
    struct Walk {
        POINT origin;
        std::vector<RECT> rects;
    } walk{ClientOrigin(top), {}};
    ::EnumChildWindows(
        top,
        [](HWND child, LPARAM data) -> BOOL {
            if (!::IsWindowVisible(child)) return TRUE;
            auto* w = reinterpret_cast<Walk*>(data);
            RECT r;
            ::GetWindowRect(child, &r);
            ::OffsetRect(&r, -w->origin.x, -w->origin.y);
            w->rects.push_back(r);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    for (const RECT& r : walk.rects) std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
}

int Titles() {
    for (HWND window : VisibleTopLevels()) std::printf("%s\n", Utf8(TitleOf(window)).c_str());
    return 0;
}

}  // namespace

int main() {
    ::_setmode(::_fileno(stdout), _O_BINARY);  // "\n" line ends for the shell
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::vector<std::wstring> args(argv, argv + argc);
    ::LocalFree(argv);
    const std::wstring verb = args.size() > 1 ? args[1] : L"";
    int status = 2;
    if (verb == L"wait" && args.size() == 4) status = Wait(args[2], std::stod(args[3]));
    if (verb == L"gone" && args.size() == 4) status = Gone(args[2], std::stod(args[3]));
    if (verb == L"children" && args.size() == 3) status = Children(args[2]);
    if (verb == L"titles" && args.size() == 2) status = Titles();
    if (status == 2) std::fprintf(stderr, "usage: window_probe wait|gone TITLE SECONDS | children TITLE | titles\n");
    std::fflush(stdout);
    return status;
}
