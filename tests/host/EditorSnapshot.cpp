// tuvo_editor_snapshot: a minimal LV2 UI host for headless editor checks.
//
// Embeds the editor of an LV2 bundle in a top-level X11 window at (0, 0), lets
// it run for a while, then saves what the window shows as an 8-bit RGB PNG and
// reports (or checks) chosen pixels. Meant to run under Xvfb with Mesa's
// software OpenGL.
//
//   tuvo_editor_snapshot --bundle DIR --out FILE.png [--size WxH]
//       [--param INDEX=VALUE]... [--pixel X,Y]... [--expect X,Y,R,G,B,TOL]...
//       [--output INDEX=VALUE]... [--stop-after SECONDS]
//       [--settle SECONDS] [--click X,Y | --press X,Y | --move X,Y | --release X,Y]...
//       [--region X,Y,W,H]
//
// --param sends a parameter value to the editor as the host would after a
// control-port change; the editor's control ports follow its audio ports, so
// parameter i is port i + kAudioPorts. --output is the same for an output
// (a meter): a processing host sends it again every 50 ms, until
// --stop-after SECONDS, when the host stops processing and sends nothing more.
//
// --click, --press, --move and --release are primary-button pointer events at
// window pixels, sent in the order given once the editor is up; a click is a
// press and a release. Points may lie outside the window, as during a drag
// that leaves it.
//
// --region names a rectangle of the window whose pixels are reported as a
// hash before the first pointer event and after each release, so a script can
// tell whether what the editor shows there changed.
//
// Output lines (stdout):
//   press|move|release X Y            before each pointer event
//   region N HASH                     with --region, after N releases (from 0)
//   size-hints min=WxH aspect=A:B     what the editor asks of the window manager
//   pixel X Y R G B                   one per --pixel
//   expect X Y R G B got R G B ok|FAIL  one per --expect
// Exit status 0 only when the editor came up, the PNG was written and every
// --expect held.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPluginUri = "urn:tuvo-audio:tuvo";
constexpr const char* kUiUri = "urn:tuvo-audio:tuvo#DPF_UI";
constexpr uint32_t kAudioPorts = 4;  // stereo in + stereo out come first
constexpr float kSampleRate = 48000.0f;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Expectation {
    int x, y;
    Rgb colour;
    int tolerance;
};

struct PointerEvent {
    int type;  // ButtonPress, MotionNotify or ButtonRelease
    int x, y;
};

struct Options {
    std::string bundle;
    std::string out;
    int width = 900, height = 602;
    double settleSeconds = 1.5;
    std::vector<std::pair<unsigned, float>> outputs;  // sent again while the host processes
    double stopAfterSeconds = 1e9;                    // when the host stops processing
    std::vector<std::pair<uint32_t, float>> params;
    std::vector<std::pair<int, int>> pixels;
    std::vector<PointerEvent> pointer;
    std::vector<Expectation> expects;
    int region[4] = {0, 0, 0, 0};  // x, y, width, height; none when width is 0
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "editor_snapshot: %s\n", message.c_str());
    std::exit(1);
}

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            fail("missing value after " + arg);
        const char* v = argv[++i];
        int x, y, w, h, r, g, b, tol, n = 0;
        unsigned index;
        float value;
        if (arg == "--bundle") {
            o.bundle = v;
        } else if (arg == "--out") {
            o.out = v;
        } else if (arg == "--settle") {
            o.settleSeconds = std::atof(v);
        } else if (arg == "--size" && std::sscanf(v, "%dx%d%n", &x, &y, &n) == 2 && v[n] == 0 && x > 0 && y > 0) {
            o.width = x;
            o.height = y;
        } else if (arg == "--param" && std::sscanf(v, "%u=%f%n", &index, &value, &n) == 2 && v[n] == 0) {
            o.params.emplace_back(index, value);
        } else if (arg == "--output" && std::sscanf(v, "%u=%f%n", &index, &value, &n) == 2 && v[n] == 0) {
            o.outputs.emplace_back(index, value);
        } else if (arg == "--stop-after") {
            o.stopAfterSeconds = std::atof(v);
        } else if (arg == "--click" && std::sscanf(v, "%d,%d%n", &x, &y, &n) == 2 && v[n] == 0) {
            o.pointer.push_back({ButtonPress, x, y});
            o.pointer.push_back({ButtonRelease, x, y});
        } else if (arg == "--press" && std::sscanf(v, "%d,%d%n", &x, &y, &n) == 2 && v[n] == 0) {
            o.pointer.push_back({ButtonPress, x, y});
        } else if (arg == "--move" && std::sscanf(v, "%d,%d%n", &x, &y, &n) == 2 && v[n] == 0) {
            o.pointer.push_back({MotionNotify, x, y});
        } else if (arg == "--release" && std::sscanf(v, "%d,%d%n", &x, &y, &n) == 2 && v[n] == 0) {
            o.pointer.push_back({ButtonRelease, x, y});
        } else if (arg == "--region" && std::sscanf(v, "%d,%d,%d,%d%n", &x, &y, &w, &h, &n) == 4 && v[n] == 0 &&
                   w > 0 && h > 0) {
            o.region[0] = x;
            o.region[1] = y;
            o.region[2] = w;
            o.region[3] = h;
        } else if (arg == "--pixel" && std::sscanf(v, "%d,%d%n", &x, &y, &n) == 2 && v[n] == 0) {
            o.pixels.emplace_back(x, y);
        } else if (arg == "--expect" && std::sscanf(v, "%d,%d,%d,%d,%d,%d%n", &x, &y, &r, &g, &b, &tol, &n) == 6 &&
                   v[n] == 0) {
            o.expects.push_back({x, y, {r, g, b}, tol});
        } else {
            fail("bad argument: " + arg + " " + v);
        }
    }
    if (o.bundle.empty() || o.out.empty())
        fail("--bundle and --out are required");
    return o;
}

// urid:map over a plain list: URID n is the n-th distinct URI seen (from 1).
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& uris = *static_cast<std::vector<std::string>*>(handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// ui:resize from the editor: the host follows by resizing its own window.
struct HostWindow {
    Display* display;
    Window window;
};

int resizeHostWindow(LV2UI_Feature_Handle handle, int width, int height) {
    auto* host = static_cast<HostWindow*>(handle);
    XResizeWindow(host->display, host->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    return 0;
}

// What the editor sends to the host: gestures and parameter values, one line each.
void touch(LV2UI_Feature_Handle, uint32_t port, bool grabbed) {
    std::printf("touch %u %s\n", port, grabbed ? "begin" : "end");
}

void writePort(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
    if (protocol == 0 && size == sizeof(float))
        std::printf("edit %u %g\n", port, static_cast<double>(*static_cast<const float*>(buffer)));
}

// Fields that pointer events of the editor window share.
template <typename XPointerEvent>
void placePointer(XPointerEvent& e, Display* display, Window window, int x, int y) {
    e.display = display;
    e.window = window;
    e.root = DefaultRootWindow(display);
    e.x = e.x_root = x;
    e.y = e.y_root = y;
    e.same_screen = True;
}

// A primary-button press, motion or release at (x, y) of the editor window;
// motion and release carry the held button, as while the user drags.
void sendPointer(Display* display, Window window, const PointerEvent& e) {
    XEvent event{};
    event.type = e.type;
    long mask;
    if (e.type == MotionNotify) {
        placePointer(event.xmotion, display, window, e.x, e.y);
        event.xmotion.state = Button1Mask;
        mask = PointerMotionMask;
    } else {
        placePointer(event.xbutton, display, window, e.x, e.y);
        event.xbutton.button = Button1;
        event.xbutton.state = e.type == ButtonRelease ? Button1Mask : 0;
        mask = e.type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    }
    XSendEvent(display, window, True, mask, &event);
    XFlush(display);
}

// Channel value of an XImage pixel for a TrueColor mask, scaled to 8 bits.
int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

struct Snapshot {
    int width, height;
    std::vector<Rgb> pixels;  // row-major

    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Snapshot grab(Display* display, Window window, int width, int height) {
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        fail("XGetImage failed");
    Snapshot s{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            s.pixels[static_cast<size_t>(y) * width + x] = {channel(p, image->red_mask), channel(p, image->green_mask),
                                                            channel(p, image->blue_mask)};
        }
    XDestroyImage(image);
    return s;
}

void writePng(const std::string& path, const Snapshot& s) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)))
        fail("libpng failed writing " + path);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(s.width) * 3);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const Rgb& c = s.at(x, y);
            row[3 * x] = static_cast<png_byte>(c.r);
            row[3 * x + 1] = static_cast<png_byte>(c.g);
            row[3 * x + 2] = static_cast<png_byte>(c.b);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Minimum size and fixed aspect ratio the editor's window asks for.
void printSizeHints(Display* display, Window editor) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, editor, &hints, &supplied)) {
        std::printf("size-hints none\n");
        return;
    }
    std::printf("size-hints min=");
    if (hints.flags & PMinSize)
        std::printf("%dx%d", hints.min_width, hints.min_height);
    else
        std::printf("none");
    std::printf(" aspect=");
    if ((hints.flags & PAspect) && hints.min_aspect.x == hints.max_aspect.x && hints.min_aspect.y == hints.max_aspect.y)
        std::printf("%d:%d\n", hints.min_aspect.x, hints.min_aspect.y);
    else
        std::printf("free\n");
}

// FNV-1a over the RGB bytes of a rectangle, row by row.
unsigned long long regionHash(const Snapshot& s, const int* region) {
    unsigned long long hash = 14695981039346656037ull;
    for (int y = region[1]; y < region[1] + region[3]; ++y)
        for (int x = region[0]; x < region[0] + region[2]; ++x) {
            const Rgb& c = s.at(x, y);
            for (int channel : {c.r, c.g, c.b})
                hash = (hash ^ static_cast<unsigned>(channel)) * 1099511628211ull;
        }
    return hash;
}

void drainEvents(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt = parseArgs(argc, argv);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        fail("cannot open X display");
    const int screen = DefaultScreen(display);

    // The editor draws with OpenGL: without a GLX visual it cannot come up.
    int glxError, glxEvent;
    int glxAttributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* glxVisual =
        glXQueryExtension(display, &glxError, &glxEvent) ? glXChooseVisual(display, screen, glxAttributes) : nullptr;
    if (glxVisual == nullptr)
        fail("no GLX visual with 8-bit RGB and double buffering");
    XFree(glxVisual);

    // Black background: any area the editor leaves undrawn shows up as black.
    HostWindow host{display,
                    XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(opt.width),
                                        static_cast<unsigned>(opt.height), 0, 0, BlackPixel(display, screen))};
    XSelectInput(display, host.window, StructureNotifyMask | ExposureMask);
    XMapWindow(display, host.window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == host.window)
            break;
    }

    const std::string library = opt.bundle + "/Tuvo_ui.so";
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        fail(std::string("dlopen: ") + dlerror());
    auto descriptorAt = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    if (descriptorAt == nullptr)
        fail("no lv2ui_descriptor in " + library);
    const LV2UI_Descriptor* descriptor = nullptr;
    for (uint32_t i = 0; (descriptor = descriptorAt(i)) != nullptr; ++i)
        if (std::strcmp(descriptor->URI, kUiUri) == 0)
            break;
    if (descriptor == nullptr)
        fail(std::string("no UI descriptor for ") + kUiUri);

    std::vector<std::string> uris;
    LV2_URID_Map uridMap{&uris, mapUri};
    const float sampleRate = kSampleRate;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(&uris, LV2_PARAMETERS__sampleRate), sizeof(float),
         mapUri(&uris, LV2_ATOM__Float), &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2UI_Resize resize{&host, resizeHostWindow};
    LV2UI_Touch touchFeature{nullptr, touch};
    const LV2_Feature mapFeature{LV2_URID__map, &uridMap};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(host.window)};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature touchFeatureEntry{LV2_UI__touch, &touchFeature};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&mapFeature,  &optionsFeature,    &parentFeature, &resizeFeature,
                                     &idleFeature, &touchFeatureEntry, nullptr};

    const std::string bundlePath = opt.bundle + "/";
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui =
        descriptor->instantiate(descriptor, kPluginUri, bundlePath.c_str(), writePort, nullptr, &widget, features);
    if (ui == nullptr)
        fail("instantiate failed");
    const auto* idle = descriptor->extension_data != nullptr
                           ? static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface))
                           : nullptr;
    if (idle == nullptr)
        fail("the UI has no idle interface");
    const Window editor = reinterpret_cast<Window>(widget);
    if (editor == 0)
        fail("the UI returned no window");

    // The editor comes up at its own 900 x 602; the host sizes the embedded
    // window to fill its own, as it does when the user enlarges the host window.
    XResizeWindow(display, editor, static_cast<unsigned>(opt.width), static_cast<unsigned>(opt.height));
    XSync(display, False);

    for (const auto& [index, value] : opt.params)
        descriptor->port_event(ui, index + kAudioPorts, sizeof(float), 0, &value);
    const auto started = std::chrono::steady_clock::now();
    auto nextOutputs = started;
    const auto sendOutputs = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextOutputs || now - started > std::chrono::duration<double>(opt.stopAfterSeconds))
            return;
        nextOutputs = now + std::chrono::milliseconds(50);
        for (const auto& [index, value] : opt.outputs)
            descriptor->port_event(ui, index + kAudioPorts, sizeof(float), 0, &value);
    };

    // Run the editor's event loop as a host does, for two halves of the
    // settle time. Software OpenGL adopts a new drawable size only after the
    // next buffer swap, so the frame drawn right after the resize still goes
    // to the old-sized buffer: expose the whole editor again, as the server
    // does when a window is uncovered, so that one more frame is drawn.
    const auto run = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            sendOutputs();
            if (idle->idle(ui) != 0)
                fail("the UI closed itself");
            drainEvents(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    };
    const int* region = opt.region;
    if (region[2] > 0 &&
        (region[0] < 0 || region[1] < 0 || region[0] + region[2] > opt.width || region[1] + region[3] > opt.height))
        fail("region outside the window");
    size_t clicked = 0;
    const auto reportRegion = [&] {
        if (region[2] == 0)
            return;
        XSync(display, False);
        std::printf("region %zu %016llx\n", clicked,
                    regionHash(grab(display, host.window, opt.width, opt.height), region));
        std::fflush(stdout);
    };
    run(opt.settleSeconds / 2);
    reportRegion();
    for (const PointerEvent& e : opt.pointer) {
        const char* kind = e.type == ButtonPress ? "press" : e.type == ButtonRelease ? "release" : "move";
        std::printf("%s %d %d\n", kind, e.x, e.y);
        std::fflush(stdout);
        sendPointer(display, editor, e);
        if (e.type != ButtonRelease) {
            run(0.1);
            continue;
        }
        run(0.3);  // what a click started (a file dialog's answer) has time to arrive
        ++clicked;
        reportRegion();
    }
    XClearArea(display, editor, 0, 0, 0, 0, True);
    XFlush(display);
    run(opt.settleSeconds / 2);
    XSync(display, False);
    printSizeHints(display, editor);

    const Snapshot snapshot = grab(display, host.window, opt.width, opt.height);
    writePng(opt.out, snapshot);

    bool ok = true;
    for (const auto& [x, y] : opt.pixels) {
        if (!snapshot.contains(x, y))
            fail("pixel outside the window: " + std::to_string(x) + "," + std::to_string(y));
        const Rgb& c = snapshot.at(x, y);
        std::printf("pixel %d %d %d %d %d\n", x, y, c.r, c.g, c.b);
    }
    for (const Expectation& e : opt.expects) {
        if (!snapshot.contains(e.x, e.y))
            fail("pixel outside the window: " + std::to_string(e.x) + "," + std::to_string(e.y));
        const Rgb& c = snapshot.at(e.x, e.y);
        const bool match = std::abs(c.r - e.colour.r) <= e.tolerance && std::abs(c.g - e.colour.g) <= e.tolerance &&
                           std::abs(c.b - e.colour.b) <= e.tolerance;
        std::printf("expect %d %d %d %d %d got %d %d %d %s\n", e.x, e.y, e.colour.r, e.colour.g, e.colour.b, c.r, c.g,
                    c.b, match ? "ok" : "FAIL");
        ok = ok && match;
    }

    descriptor->cleanup(ui);
    dlclose(module);
    XDestroyWindow(display, host.window);
    XCloseDisplay(display);
    return ok ? 0 : 1;
}
