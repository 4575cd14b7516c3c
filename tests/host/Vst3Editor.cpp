// tuvo_vst3_editor MODULE PRESET_DIR
// Windows host check of the editor: opens the VST3 editor in a window, clicks
// the "Plugin Bank" tab and the switch of its Input tile, and checks that the
// host received the edit of input_on as one gesture (begin, value 0, end).
// Then the preset files through the system's file dialog, answered as a user
// would: "Save preset" proposes "My Vocal.tuvopreset" and writes the file
// named in the dialog into PRESET_DIR (emptied first), a cancelled save writes
// nothing, "Load preset" of that file sends its 150 values to the host, and a
// cancelled load sends nothing.
#include "Vst3Host.hpp"

#include "travesty/view.h"

#include <windows.h>

#include <dlgs.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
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

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    failures += ok ? 0 : 1;
}

// The file dialog with this title, once it is up (it runs on a thread of its own).
HWND waitForDialog(const wchar_t* title) {
    for (int i = 0; i < 100; ++i) {
        if (HWND dialog = FindWindowW(L"#32770", title))
            return dialog;
        pump(100);
    }
    return nullptr;
}

// The dialog's file name box: the combo box of the explorer-style dialog, or its plain edit.
HWND fileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, cmb13);
    return box != nullptr ? box : GetDlgItem(dialog, edt1);
}

// Clicks a card at window point (x, y) and waits for the dialog it opens.
HWND openDialog(HWND editor, const int* point, const wchar_t* title, const char* what) {
    click(editor, point[0], point[1]);
    HWND dialog = waitForDialog(title);
    check(dialog != nullptr, what);
    return dialog;
}

// Answers an open dialog as a user would: types NAME and presses OK, or
// presses Cancel when NAME is null. Returns the name the dialog proposed.
std::wstring answerDialog(HWND dialog, const wchar_t* name) {
    std::wstring proposed;
    if (HWND box = fileNameBox(dialog)) {
        wchar_t text[MAX_PATH] = {};
        SendMessageW(box, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
        proposed = text;
        if (name != nullptr)
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
    }
    const int button = name != nullptr ? IDOK : IDCANCEL;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    for (int i = 0; i < 50 && IsWindow(dialog); ++i)
        pump(100);
    pump(500);  // the editor takes the answer on its next idle
    return proposed;
}

std::vector<std::wstring> filesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring widen(const char* text) {
    std::wstring wide(std::strlen(text) + 1, L'\0');
    wide.resize(
        static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), static_cast<int>(wide.size()))));
    if (!wide.empty())
        wide.pop_back();  // the terminator
    return wide;
}

// Save, cancelled save, load, cancelled load on the preset files page.
void presetFiles(HWND editor, std::vector<std::string>& edits, const std::wstring& dir) {
    for (const std::wstring& name : filesIn(dir))
        DeleteFileW((dir + L"\\" + name).c_str());
    // The name has a space and a non-ASCII letter and no extension: the
    // dialog or the editor adds ".tuvopreset".
    const std::wstring typed = dir + L"\\Vocal take \u00e9";
    const std::wstring preset = typed + L".tuvopreset";
    const int tab[2] = {360, 105}, save[2] = {213, 332}, load[2] = {643, 332};  // window points

    click(editor, tab[0], tab[1]);  // "Preset Files"
    edits.clear();
    HWND dialog = openDialog(editor, save, L"Save Tuvo preset", "Save preset opens the dialog \"Save Tuvo preset\"");
    if (dialog == nullptr)
        return;
    const std::wstring proposed = answerDialog(dialog, typed.c_str());
    check(proposed == L"My Vocal.tuvopreset", "the save dialog proposes \"My Vocal.tuvopreset\"");
    const std::vector<std::wstring> saved = filesIn(dir);
    check(saved.size() == 1 && saved[0] == L"Vocal take \u00e9.tuvopreset",
          "the preset appears under the name typed, with the extension added");
    std::ifstream file(std::filesystem::path(preset), std::ios::binary);
    std::string header;
    std::getline(file, header);
    check(header == "TUVO PRESET 2", "it is a preset file");
    file.close();

    dialog = openDialog(editor, save, L"Save Tuvo preset", "after the answer Save preset opens the dialog again");
    if (dialog != nullptr)
        answerDialog(dialog, nullptr);
    check(filesIn(dir).size() == 1, "a cancelled save writes nothing");
    check(edits.empty(), "saving and cancelling send the host nothing");

    dialog = openDialog(editor, load, L"Load Tuvo preset", "Load preset opens the dialog \"Load Tuvo preset\"");
    if (dialog == nullptr)
        return;
    answerDialog(dialog, preset.c_str());
    // 150 gestures of one value each, in ascending parameter order; input_on
    // (ID 106) was switched off before the save.
    bool gestures = edits.size() == 450;
    for (size_t i = 0; gestures && i < edits.size(); i += 3) {
        unsigned id = 0, previous = 0;
        gestures = std::sscanf(edits[i].c_str(), "begin %u", &id) == 1 &&
                   edits[i + 1].rfind("perform " + std::to_string(id) + " ", 0) == 0 &&
                   edits[i + 2] == "end " + std::to_string(id) &&
                   (i == 0 || (std::sscanf(edits[i - 1].c_str(), "end %u", &previous) == 1 && previous < id));
    }
    check(gestures, "loading sends 150 values to the host, each as one gesture");
    bool inputOff = false;
    for (const std::string& e : edits)
        inputOff = inputOff || e == "perform 106 0";
    check(inputOff, "among them the saved input_on 0");

    edits.clear();
    dialog = openDialog(editor, load, L"Load Tuvo preset", "after the answer Load preset opens the dialog again");
    if (dialog != nullptr)
        answerDialog(dialog, nullptr);
    check(edits.empty(), "a cancelled load sends nothing");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tuvo_vst3_editor MODULE PRESET_DIR\n");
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
        HWND host = CreateWindowExW(0, wc.lpszClassName, L"Tuvo", WS_POPUP | WS_VISIBLE, 0, 0, rect.right - rect.left,
                                    rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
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
        auto& edits = instance.handler().edits;
        for (const std::string& e : edits)
            std::printf("host received: %s\n", e.c_str());
        check(edits == expected, "the Input tile's switch sends input_on 0 as one gesture");

        presetFiles(editor, edits, widen(argv[2]));

        v3_cpp_obj(view)->removed(view);
        v3_cpp_obj_unref(view);
        DestroyWindow(host);
        std::printf("%d failed\n", failures);
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tuvo_vst3_editor: %s\n", e.what());
        return 1;
    }
}
