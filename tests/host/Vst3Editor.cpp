// tuvo_vst3_editor MODULE
// Windows host check of the editor: opens the VST3 editor in a window, clicks
// the "Plugin Bank" tab and the switch of its Input tile, and checks that the
// host received the edit of input_on as one gesture (begin, value 0, end).
#include "Vst3Host.hpp"

#include "travesty/view.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// Runs the window's message loop for a while, as a host's UI thread does.
void pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// A primary-button click at (x, y) of the editor's own window.
void click(HWND editor, int x, int y) {
    std::printf("click %d %d\n", x, y);
    PostMessageW(editor, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    pump(400);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tuvo_vst3_editor MODULE\n");
        return 2;
    }
    try {
        tuvo::vst3host::Module module(argv[1]);
        tuvo::vst3host::Instance instance(module);
        v3_edit_controller** controller = instance.controller();
        v3_plugin_view** view = v3_cpp_obj(controller)->create_view(controller, "editor");
        if (view == nullptr) {
            std::fprintf(stderr, "no editor view\n");
            return 1;
        }
        if (v3_cpp_obj(view)->is_platform_type_supported(view, V3_VIEW_PLATFORM_TYPE_HWND) != V3_TRUE) {
            std::fprintf(stderr, "the editor does not support HWND\n");
            return 1;
        }
        v3_view_rect rect{};
        v3_cpp_obj(view)->get_size(view, &rect);
        std::printf("editor size %dx%d\n", rect.right - rect.left, rect.bottom - rect.top);

        WNDCLASSW wc{};
        wc.lpfnWndProc = hostWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TuvoTestHost";
        RegisterClassW(&wc);
        HWND host = CreateWindowExW(0, wc.lpszClassName, L"Tuvo", WS_POPUP | WS_VISIBLE, 0, 0,
                                    rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        if (host == nullptr || v3_cpp_obj(view)->attached(view, host, V3_VIEW_PLATFORM_TYPE_HWND) != V3_OK) {
            std::fprintf(stderr, "cannot attach the editor\n");
            return 1;
        }
        pump(1500);
        HWND editor = GetWindow(host, GW_CHILD);
        if (editor == nullptr) {
            std::fprintf(stderr, "the editor made no window\n");
            return 1;
        }
        click(editor, 25, 100);   // "Plugin Bank" tab
        click(editor, 148, 237);  // switch of the Input tile
        pump(300);

        const std::vector<std::string> expected = {"begin 106", "perform 106 0", "end 106"};  // input_on
        const auto& edits = instance.handler().edits;
        for (const std::string& e : edits)
            std::printf("host received: %s\n", e.c_str());
        v3_cpp_obj(view)->removed(view);
        v3_cpp_obj_unref(view);
        DestroyWindow(host);
        const bool ok = edits == expected;
        std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tuvo_vst3_editor: %s\n", e.what());
        return 1;
    }
}
