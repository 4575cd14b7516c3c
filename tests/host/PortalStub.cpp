// tuvo_portal_stub: a stand-in for the desktop's file portal on a private
// session bus, for headless checks of the editor's file dialogs.
//
//   tuvo_portal_stub ANSWER...
//
// Owns org.freedesktop.portal.Desktop and serves the SaveFile and OpenFile
// calls of org.freedesktop.portal.FileChooser at /org/freedesktop/portal/desktop.
// Each call takes the next ANSWER: a path is answered with response 0 and the
// path's file URI (every byte outside the URI's unreserved set escaped, as the
// portal does), "cancel" with response 1 (cancelled by the user); a call with
// no answer left gets response 2. As from the portal, the call returns a
// request handle at once and the answer follows as the Response signal of
// org.freedesktop.portal.Request on that handle, sent to the caller.
//
// Output lines (stdout):
//   ready                                      the name is owned, calls are served
//   call METHOD parent=P title=T [KEY=VALUE]... one per call; string options as
//                                              text, byte arrays as text up to the
//                                              first null, others as their signature
// Runs until the bus goes away.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";

struct Stub {
    std::vector<std::string> answers;
    size_t next = 0;
    unsigned requests = 0;
};

std::string fileUri(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~/", c))
            uri += static_cast<char>(c);
        else
            uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return uri;
}

// One option of the a{sv} argument as KEY=VALUE.
std::string describeOption(DBusMessageIter* entry) {
    DBusMessageIter pair, variant;
    dbus_message_iter_recurse(entry, &pair);
    const char* key = "";
    dbus_message_iter_get_basic(&pair, &key);
    dbus_message_iter_next(&pair);
    dbus_message_iter_recurse(&pair, &variant);
    std::string value;
    if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
        const char* text = "";
        dbus_message_iter_get_basic(&variant, &text);
        value = text;
    } else if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY &&
               dbus_message_iter_get_element_type(&variant) == DBUS_TYPE_BYTE) {
        DBusMessageIter bytes;
        dbus_message_iter_recurse(&variant, &bytes);
        const char* data = nullptr;
        int length = 0;
        dbus_message_iter_get_fixed_array(&bytes, &data, &length);
        value.assign(data, strnlen(data, static_cast<size_t>(length)));
    } else {
        char* signature = dbus_message_iter_get_signature(&variant);
        value = std::string("<") + signature + ">";
        dbus_free(signature);
    }
    return std::string(key) + "=" + value;
}

void sendResponse(DBusConnection* bus, const char* caller, const char* handle, const std::string& answer) {
    DBusMessage* signal = dbus_message_new_signal(handle, "org.freedesktop.portal.Request", "Response");
    dbus_message_set_destination(signal, caller);
    const dbus_uint32_t response = answer.empty() ? 2 : answer == "cancel" ? 1 : 0;
    DBusMessageIter args, results;
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &response);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
    if (response == 0) {
        const std::string uri = fileUri(answer);
        const char* uriText = uri.c_str();
        const char* key = "uris";
        DBusMessageIter entry, variant, uris;
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uriText);
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
    }
    dbus_message_iter_close_container(&args, &results);
    dbus_connection_send(bus, signal, nullptr);
    dbus_message_unref(signal);
}

DBusHandlerResult handle(DBusConnection* bus, DBusMessage* message, void* data) {
    auto& stub = *static_cast<Stub*>(data);
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const bool save = dbus_message_is_method_call(message, kFileChooser, "SaveFile");
    if (!save && !dbus_message_is_method_call(message, kFileChooser, "OpenFile")) {
        DBusMessage* error = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "not served here");
        dbus_connection_send(bus, error, nullptr);
        dbus_message_unref(error);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    // (s parent_window, s title, a{sv} options)
    std::string line = std::string("call ") + (save ? "SaveFile" : "OpenFile");
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    for (const char* label : {"parent", "title"}) {
        const char* text = "?";
        if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
            dbus_message_iter_get_basic(&args, &text);
        line += std::string(" ") + label + "=" + text;
        dbus_message_iter_next(&args);
    }
    if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
        DBusMessageIter options;
        dbus_message_iter_recurse(&args, &options);
        for (; dbus_message_iter_get_arg_type(&options) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&options))
            line += " " + describeOption(&options);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);

    // Request handle: .../request/SENDER/TOKEN, the sender's ':' dropped and '.' as '_'.
    std::string sender = dbus_message_get_sender(message) + 1;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string handlePath =
        std::string(kPortalPath) + "/request/" + sender + "/stub" + std::to_string(++stub.requests);
    const char* handleText = handlePath.c_str();
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handleText, DBUS_TYPE_INVALID);
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);

    const std::string answer = stub.next < stub.answers.size() ? stub.answers[stub.next++] : "";
    sendResponse(bus, dbus_message_get_sender(message), handleText, answer);
    return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace

int main(int argc, char** argv) {
    Stub stub;
    stub.answers.assign(argv + 1, argv + argc);

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "portal_stub: %s\n", error.message);
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    if (dbus_bus_request_name(bus, kPortalName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        std::fprintf(stderr, "portal_stub: cannot own %s\n", kPortalName);
        return 1;
    }
    const DBusObjectPathVTable vtable{nullptr, handle, nullptr, nullptr, nullptr, nullptr};
    dbus_connection_register_object_path(bus, kPortalPath, &vtable, &stub);
    std::printf("ready\n");
    std::fflush(stdout);
    while (dbus_connection_read_write_dispatch(bus, -1)) {
    }
    return 0;
}
