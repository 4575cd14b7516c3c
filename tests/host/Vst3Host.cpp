/*
 * Loads a VST3 module, creates its audio component and edit controller, and drives them through
 * states, parameter changes and blocks of audio as a host would. A Module owns the library and
 * factory; an Instance is built from it and must be gone before it, since the plug-in's code lives
 * in that library. What the plug-in calls back are host objects that begin with a pointer to a
 * function table, and static functions cast the pointer they get back to the object. The order of
 * use is the one renderInterleaved follows: construct, setupProcessing, optional setState, start,
 * process per block, stop.
 */
#include "Vst3Host.hpp"
#include "Library.hpp"
#include "RenderSignal.hpp"

#include <cstdio>
#include <map>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace tuvo::vst3host {

// ---------------------------------------------------------------------------
// Module entry and exit around loading (Library.hpp).

namespace {

using test::closeLibrary;
using test::findSymbol;
using test::openLibrary;

#ifdef _WIN32
// Windows modules export InitDll/ExitDll without arguments.
bool callModuleEntry(void* library) {
    using Entry = bool (*)();
    auto entry = reinterpret_cast<Entry>(findSymbol(library, "InitDll"));
    // A module without the entry symbol counts as loaded; only an entry that returns false is a
    // failure.
    return entry == nullptr || entry();
}
void callModuleExit(void* library) {
    using Exit = bool (*)();
    // The exit symbol is optional too, and its result is dropped, as the library is closed next
    // whatever it says.
    if (auto exit = reinterpret_cast<Exit>(findSymbol(library, "ExitDll")))
        exit();
}
#else
// Linux modules export ModuleEntry(library handle)/ModuleExit.
bool callModuleEntry(void* library) {
    using Entry = bool (*)(void*);
    auto entry = reinterpret_cast<Entry>(findSymbol(library, "ModuleEntry"));
    // The handle passed on is the one openLibrary returned.
    return entry == nullptr || entry(library);
}
void callModuleExit(void* library) {
    using Exit = bool (*)();
    if (auto exit = reinterpret_cast<Exit>(findSymbol(library, "ModuleExit")))
        exit();
}
#endif

// Widens each byte to one 16-bit unit, so the text should be ASCII. The cast through unsigned char
// stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
void copyUtf16(v3_str_128 target, const char* text) {
    size_t i = 0;
    // Stopping at 127 leaves the last of the 128 units for the terminator.
    for (; text[i] != '\0' && i < 127; ++i)
        target[i] = static_cast<int16_t>(static_cast<unsigned char>(text[i]));
    target[i] = 0;
}

// The factory's text fields have a fixed size, and strnlen stops at that size when a field is
// filled to its last byte and has no terminator.
std::string fixedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Turns a refused step into an exception. The message is built by the caller even when the
// condition holds, so keep this out of tight loops.
void require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

}  // namespace

// Gives 32 upper-case hex digits without separators. In the COM layout the first eight bytes are
// reordered, so 00 11 22 33 44 55 66 77 prints as 3322110055447766.
std::string printedId(const v3_tuid id) {
    uint8_t order[16];
    for (uint8_t k = 0; k < 16; ++k)
        order[k] = k;
#if V3_COM_COMPAT
    // Data1 (bytes 3..0), Data2 (5, 4), Data3 (7, 6): little-endian numbers printed.
    const uint8_t guid[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    // Only the first eight places change; bytes 8 to 15 print in memory order in both layouts.
    std::copy(guid, guid + 8, order);
#endif
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t k : order) {
        // High half first: 0xA7 gives "A", then "7".
        text += digits[id[k] >> 4];
        text += digits[id[k] & 0x0F];
    }
    return text;
}

// Stops at a zero unit or after maxLength units, whichever comes first, so a full field without a
// terminator is not read past its end.
std::string toUtf8(const int16_t* text, size_t maxLength) {
    std::string out;
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i) {
        // Units are signed, so the step through uint16_t keeps those from 0x8000 up from turning
        // into huge 32-bit values.
        const uint32_t c = static_cast<uint16_t>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 + 6 bits: 0x00E9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {  // surrogates are copied unpaired; plug-in texts here are ASCII
            // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes 0xE2 0x82 0xAC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The way back from toUtf8, for sequences of one to three bytes. The result ends in a zero unit,
// even for empty text, so its data() can be passed where a terminated string is expected.
std::vector<int16_t> toUtf16(const std::string& text) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(text[k])); };
        uint32_t c = byte(i);
        // The lead byte tells how many bytes follow: 0x41 none, 0xC3 one, 0xE2 two.
        size_t more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Strips the length bits from the lead byte, so 0xC3 leaves 3 and 0xE2 leaves 2.
        c &= more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        // Each following byte adds six bits: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The size
        // check ends the loop when the text breaks off inside a sequence.
        for (++i; more > 0 && i < text.size(); --more, ++i)
            c = (c << 6) | (byte(i) & 0x3F);
        out.push_back(static_cast<int16_t>(c));
    }
    out.push_back(0);
    return out;
}

// ---------------------------------------------------------------------------
// Host-side objects. Each table is v3_funknown followed by the interface.

struct HostObjectCalls {
    // Valid only for a pointer made from the HostObject's own address, as a void pointer carries
    // no type to adjust by.
    static HostObject* of(void* self) { return static_cast<HostObject*>(self); }
    static uint32_t V3_API ref(void* self) { return ++of(self)->refs_; }
    // Reaching zero frees nothing here. These objects are members, locals or held by a unique_ptr,
    // so their C++ owner decides when they go; compare RefCounted below.
    static uint32_t V3_API unref(void* self) { return --of(self)->refs_; }
    // Answers for the base interface and for the one named by own. The same pointer serves both,
    // because the table starts with the base calls. A successful query adds a reference that the
    // caller has to give back.
    static v3_result query(void* self, const v3_tuid iid, void** obj, const v3_tuid own) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, own)) {
            ref(self);
            *obj = self;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
};

namespace {

// Messages and attribute lists the plug-in asks the host to create (its editor
// talks to the edit controller through them). Heap objects that delete
// themselves at their last unref, as the plug-in owns them.
template <class Self>
struct RefCounted {
    // Works without an offset because this base has no data and no virtual functions.
    static Self* of(void* self) { return static_cast<Self*>(self); }
    static uint32_t V3_API ref(void* self) { return ++of(self)->refs; }
    static uint32_t V3_API unref(void* self) {
        // The new count is kept in a local, since the object may be gone by the time it is
        // returned.
        const uint32_t left = --of(self)->refs;
        if (left == 0)
            delete of(self);
        return left;
    }
    static v3_result query(void* self, const v3_tuid iid, void** obj, const v3_tuid own) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, own)) {
            ref(self);
            *obj = self;
            return V3_OK;
        }
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
};

struct AttributeListTable {
    v3_funknown unknown;
    v3_attribute_list list;
};

struct AttributeList : RefCounted<AttributeList> {
    // Must stay the first member: the plug-in takes the object's address as a pointer to a table
    // pointer.
    const AttributeListTable* table;
    // Starts at one, which is the reference of whoever created the list: the plug-in through the
    // host application, or a Message.
    std::atomic<uint32_t> refs{1};
    // Each value type has its own map, so one id can hold an integer and a text at the same time
    // without either replacing the other.
    std::map<std::string, int64_t> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::vector<int16_t>> strings;
    std::map<std::string, std::vector<uint8_t>> binaries;
    AttributeList();
};

// The entries are matched by position: query, ref and unref, then a setter and getter each for
// integers, floats, texts and binaries. Moving one would make the plug-in call the wrong function.
const AttributeListTable kAttributeListTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return AttributeList::query(self, iid, obj, v3_attribute_list_iid);
     },
     AttributeList::ref, AttributeList::unref},
    {[](void* self, const char* id, int64_t value) -> v3_result {
         AttributeList::of(self)->ints[id] = value;
         return V3_OK;
     },
     [](void* self, const char* id, int64_t* value) -> v3_result {
         const auto& m = AttributeList::of(self)->ints;
         const auto it = m.find(id);
         // An unknown id is reported by the result alone; the caller's variable keeps its old
         // value. The other getters do the same.
         if (it == m.end())
             return V3_INVALID_ARG;
         *value = it->second;
         return V3_OK;
     },
     [](void* self, const char* id, double value) -> v3_result {
         AttributeList::of(self)->floats[id] = value;
         return V3_OK;
     },
     [](void* self, const char* id, double* value) -> v3_result {
         const auto& m = AttributeList::of(self)->floats;
         const auto it = m.find(id);
         if (it == m.end())
             return V3_INVALID_ARG;
         *value = it->second;
         return V3_OK;
     },
     [](void* self, const char* id, const int16_t* text) -> v3_result {
         std::vector<int16_t> v;
         for (; *text != 0; ++text)
             v.push_back(*text);
         // The terminator is stored with the text, so a stored text has at least one unit, which
         // the getter below counts on.
         v.push_back(0);
         AttributeList::of(self)->strings[id] = std::move(v);
         return V3_OK;
     },
     [](void* self, const char* id, int16_t* text, uint32_t bytes) -> v3_result {
         const auto& m = AttributeList::of(self)->strings;
         const auto it = m.find(id);
         // The size is in bytes, not units. Less than one unit could not even hold the terminator.
         if (it == m.end() || bytes < sizeof(int16_t))
             return V3_INVALID_ARG;
         // Copies what fits and ends it with zero. A stored "abc" is 4 units; a buffer of 6 bytes
         // takes 3 of them, and the last is overwritten, leaving "ab".
         const size_t n = std::min<size_t>(it->second.size(), bytes / sizeof(int16_t));
         std::copy(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(n), text);
         text[n - 1] = 0;
         return V3_OK;
     },
     [](void* self, const char* id, const void* data, uint32_t size) -> v3_result {
         const auto* b = static_cast<const uint8_t*>(data);
         // Replaces earlier bytes under this id and copies the data, so the caller may free its
         // buffer afterwards.
         AttributeList::of(self)->binaries[id].assign(b, b + size);
         return V3_OK;
     },
     [](void* self, const char* id, const void** data, uint32_t* size) -> v3_result {
         // Hands out a pointer into the stored bytes, not a copy. It holds until the same id is
         // set again or the list is deleted.
         const auto& m = AttributeList::of(self)->binaries;
         const auto it = m.find(id);
         if (it == m.end())
             return V3_INVALID_ARG;
         *data = it->second.data();
         *size = static_cast<uint32_t>(it->second.size());
         return V3_OK;
     }},
};

// Defined after the table because it needs the table's address, while the table's functions need
// the complete struct. Message is split the same way.
AttributeList::AttributeList() : table(&kAttributeListTable) {}

struct MessageTable {
    v3_funknown unknown;
    v3_message message;
};

struct Message : RefCounted<Message> {
    const MessageTable* table;
    std::atomic<uint32_t> refs{1};
    std::string id;
    // The message holds the list's first reference and drops it in its destructor. A plug-in that
    // took its own reference keeps the list alive beyond the message.
    AttributeList* attributes = new AttributeList;
    Message();
    ~Message() { AttributeList::unref(attributes); }
};

// The id getter returns a pointer into the message's string, good until the id is set again or the
// message is deleted. A null id is stored as empty text.
const MessageTable kMessageTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return Message::query(self, iid, obj, v3_message_iid);
     },
     Message::ref, Message::unref},
    {[](void* self) -> const char* { return Message::of(self)->id.c_str(); },
     [](void* self, const char* id) { Message::of(self)->id = id != nullptr ? id : ""; },
     [](void* self) -> v3_attribute_list** {
         // The list is lent without a new reference. The cast holds because the list starts with
         // its table pointer.
         return reinterpret_cast<v3_attribute_list**>(Message::of(self)->attributes);
     }},
};

Message::Message() : table(&kMessageTable) {}

struct HostApplicationTable {
    v3_funknown unknown;
    v3_host_application app;
};

const HostApplicationTable kHostApplicationTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return HostObjectCalls::query(self, iid, obj, v3_host_application_iid);
     },
     HostObjectCalls::ref, HostObjectCalls::unref},
    {[](void*, v3_str_128 name) -> v3_result {
         copyUtf16(name, "tuvo-test-host");
         return V3_OK;
     },
     // Messages and attribute lists, which the editor uses to talk to the controller.
     [](void*, v3_tuid, v3_tuid iid, void** obj) -> v3_result {
         // Only the interface id decides what is made; the class id is ignored. The new object's
         // single reference passes to the plug-in, whose last unref deletes it.
         if (v3_tuid_match(iid, v3_message_iid)) {
             *obj = new Message;
             return V3_OK;
         }
         if (v3_tuid_match(iid, v3_attribute_list_iid)) {
             *obj = new AttributeList;
             return V3_OK;
         }
         *obj = nullptr;
         // Any other interface is refused, with the output pointer cleared so that no stale value
         // is left in it.
         return V3_NOT_IMPLEMENTED;
     }},
};

struct ComponentHandlerTable {
    v3_funknown unknown;
    v3_component_handler handler;
};

// Goes through HostObject first, since that is the address the plug-in holds; the second cast can
// then adjust to the derived class.
ComponentHandler* handlerOf(void* self) { return static_cast<ComponentHandler*>(HostObjectCalls::of(self)); }

// Logs the controller's edits as text in call order, so a gesture on parameter 5 reads "begin 5",
// "perform 5 0.25", "end 5". Each call is accepted.
const ComponentHandlerTable kComponentHandlerTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return HostObjectCalls::query(self, iid, obj, v3_component_handler_iid);
     },
     HostObjectCalls::ref, HostObjectCalls::unref},
    {[](void* self, v3_param_id id) -> v3_result {
         handlerOf(self)->edits.push_back("begin " + std::to_string(id));
         return V3_OK;
     },
     [](void* self, v3_param_id id, double value) -> v3_result {
         ++handlerOf(self)->editCount;
         char text[64];
         // %g keeps six significant digits, so 0.12345678 is logged as 0.123457. Compare the text
         // with that rounding in mind.
         std::snprintf(text, sizeof(text), "perform %u %g", static_cast<unsigned>(id), value);
         handlerOf(self)->edits.emplace_back(text);
         return V3_OK;
     },
     [](void* self, v3_param_id id) -> v3_result {
         handlerOf(self)->edits.push_back("end " + std::to_string(id));
         return V3_OK;
     },
     [](void* self, int32_t flags) -> v3_result {
         // Flags pile up over several calls, so one bit set says it was asked for at least once,
         // not how often.
         handlerOf(self)->restartFlags |= flags;
         // Instance::setState raises loadingState around its two state calls, so this counts the
         // restarts requested from within them.
         if (handlerOf(self)->loadingState)
             ++handlerOf(self)->restartsInsideStateLoad;
         return V3_OK;
     }},
};

struct StreamTable {
    v3_funknown unknown;
    v3_bstream stream;
};

}  // namespace

struct MemoryStreamCalls {
    // Same two-step cast as handlerOf. Reads and writes share one position in the stream.
    static MemoryStream* of(void* self) { return static_cast<MemoryStream*>(HostObjectCalls::of(self)); }

    // Bytes this call may move: what was asked, capped by the call's limit.
    static int64_t chunk(MemoryStream& s, int32_t asked) {
        // A negative request counts as zero.
        int64_t n = std::max<int32_t>(asked, 0);
        if (!s.limits_.empty()) {
            // Call k uses entry k, and later calls repeat the last entry: with limits {1, 4} the
            // calls may move 1, 4, 4, 4 bytes. An entry of zero or less sets no cap.
            const int32_t limit = s.limits_[std::min(s.calls_, s.limits_.size() - 1)];
            if (limit > 0)
                n = std::min<int64_t>(n, limit);
        }
        // Reads and writes advance the same counter, including calls that end up moving nothing.
        ++s.calls_;
        return n;
    }

    static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
        MemoryStream& s = *of(self);
        // A seek may leave the position beyond the end; the lower bound of zero turns that into an
        // empty read instead of a negative size.
        const int64_t left = std::max<int64_t>(static_cast<int64_t>(s.bytes_.size()) - s.position_, 0);
        const int64_t n = std::min(chunk(s, size), left);
        if (n > 0)
            std::memcpy(buffer, s.bytes_.data() + s.position_, static_cast<size_t>(n));
        s.position_ += n;
        if (done != nullptr)
            *done = static_cast<int32_t>(n);
        // Reading at the end also returns V3_OK, with a count of zero. A reader has to look at the
        // count to notice the end or a short read.
        return V3_OK;
    }

    static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
        MemoryStream& s = *of(self);
        const int64_t n = chunk(s, size);
        const size_t end = static_cast<size_t>(s.position_ + n);
        // The stream only grows here. Writing in the middle overwrites and keeps what follows, and
        // writing past the end fills the gap with zero bytes.
        if (s.bytes_.size() < end)
            s.bytes_.resize(end);
        if (n > 0)
            std::memcpy(&s.bytes_[static_cast<size_t>(s.position_)], buffer, static_cast<size_t>(n));
        s.position_ += n;
        if (done != nullptr)
            *done = static_cast<int32_t>(n);
        return V3_OK;
    }

    // Works out the target from a base and an offset: in a stream of 10 bytes, -4 from the end
    // gives 6.
    static v3_result V3_API seek(void* self, int64_t position, int32_t mode, int64_t* result) {
        MemoryStream& s = *of(self);
        int64_t base = 0;
        if (mode == V3_SEEK_CUR)
            base = s.position_;
        else if (mode == V3_SEEK_END)
            base = static_cast<int64_t>(s.bytes_.size());
        else if (mode != V3_SEEK_SET)
            return V3_INVALID_ARG;
        // A target before the start is refused and the position stays where it was. A target past
        // the end is allowed; read and write deal with it.
        if (base + position < 0)
            return V3_INVALID_ARG;
        s.position_ = base + position;
        if (result != nullptr)
            *result = s.position_;
        return V3_OK;
    }

    static v3_result V3_API tell(void* self, int64_t* position) {
        *position = of(self)->position_;
        return V3_OK;
    }
};

namespace {

const StreamTable kStreamTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return HostObjectCalls::query(self, iid, obj, v3_bstream_iid);
     },
     HostObjectCalls::ref, HostObjectCalls::unref},
    {MemoryStreamCalls::read, MemoryStreamCalls::write, MemoryStreamCalls::seek, MemoryStreamCalls::tell},
};

struct QueueTable {
    v3_funknown unknown;
    v3_param_value_queue queue;
};

struct ChangesTable {
    v3_funknown unknown;
    v3_param_changes changes;
};

}  // namespace

struct ParameterValueQueueCalls {
    static ParameterValueQueue* of(void* self) { return static_cast<ParameterValueQueue*>(HostObjectCalls::of(self)); }
    static v3_param_id V3_API id(void* self) { return of(self)->id_; }
    static int32_t V3_API count(void* self) { return static_cast<int32_t>(of(self)->points_.size()); }
    static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value) {
        const auto& points = of(self)->points_;
        // The plug-in may pass any index; outside the list, offset and value are left untouched.
        if (index < 0 || static_cast<size_t>(index) >= points.size())
            return V3_INVALID_ARG;
        *offset = points[static_cast<size_t>(index)].first;
        *value = points[static_cast<size_t>(index)].second;
        return V3_OK;
    }
    static v3_result V3_API add(void* self, int32_t offset, double value, int32_t* index) {
        auto& points = of(self)->points_;
        // Points are appended as they come, without sorting by offset or merging equal ones, so
        // the new point's index is the last one.
        points.emplace_back(offset, value);
        if (index != nullptr)
            *index = static_cast<int32_t>(points.size() - 1);
        return V3_OK;
    }
};

struct ParameterChangesCalls {
    static ParameterChanges* of(void* self) { return static_cast<ParameterChanges*>(HostObjectCalls::of(self)); }
    static int32_t V3_API count(void* self) { return static_cast<int32_t>(of(self)->queues_.size()); }
    static v3_param_value_queue** V3_API data(void* self, int32_t index) {
        auto& queues = of(self)->queues_;
        if (index < 0 || static_cast<size_t>(index) >= queues.size())
            return nullptr;
        // ParameterChanges keeps ownership of the queue; the pointer is good as long as that
        // object lives.
        return queues[static_cast<size_t>(index)]->queue();
    }
    static v3_param_value_queue** V3_API add(void* self, v3_param_id* id, int32_t* index) {
        ParameterChanges& changes = *of(self);
        // Finds the queue for this id or creates it, so adding the same id twice gives one queue,
        // not two.
        ParameterValueQueue& queue = changes.queue(*id);
        if (index != nullptr) {
            // queue() returns no index, so it is looked up by address. The search finds it because
            // the queue is in the list by now.
            for (size_t i = 0; i < changes.queues_.size(); ++i)
                if (changes.queues_[i].get() == &queue)
                    *index = static_cast<int32_t>(i);
        }
        return queue.queue();
    }
};

namespace {

const QueueTable kQueueTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return HostObjectCalls::query(self, iid, obj, v3_param_value_queue_iid);
     },
     HostObjectCalls::ref, HostObjectCalls::unref},
    {ParameterValueQueueCalls::id, ParameterValueQueueCalls::count, ParameterValueQueueCalls::point,
     ParameterValueQueueCalls::add},
};

const ChangesTable kChangesTable = {
    {[](void* self, const v3_tuid iid, void** obj) -> v3_result {
         return HostObjectCalls::query(self, iid, obj, v3_param_changes_iid);
     },
     HostObjectCalls::ref, HostObjectCalls::unref},
    {ParameterChangesCalls::count, ParameterChangesCalls::data, ParameterChangesCalls::add},
};

}  // namespace

// The table given to HostObject decides which interface the plug-in sees. These constructors stand
// below the tables because they need their addresses.
HostApplication::HostApplication() : HostObject(&kHostApplicationTable) {}
ComponentHandler::ComponentHandler() : HostObject(&kComponentHandlerTable) {}
MemoryStream::MemoryStream(std::string bytes, std::vector<int32_t> limits)
    : HostObject(&kStreamTable), bytes_(std::move(bytes)), limits_(std::move(limits)) {}
ParameterValueQueue::ParameterValueQueue(v3_param_id id) : HostObject(&kQueueTable), id_(id) {}
ParameterChanges::ParameterChanges() : HostObject(&kChangesTable) {}

// Looks up and creates in one call. Queues are held by unique_ptr, so their addresses stay put
// when the list grows and earlier references and plug-in pointers remain valid.
ParameterValueQueue& ParameterChanges::queue(v3_param_id id) {
    for (auto& q : queues_)
        if (q->id() == id)
            return *q;
    queues_.push_back(std::make_unique<ParameterValueQueue>(id));
    return *queues_.back();
}

// Unlike queue(), this adds nothing, so null means that the parameter was never touched.
const ParameterValueQueue* ParameterChanges::find(v3_param_id id) const {
    for (const auto& q : queues_)
        if (q->id() == id)
            return q.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Module

Module::Module(const std::string& path) {
    std::string error;
    library_ = openLibrary(path, error);
    require(library_ != nullptr, "cannot load " + path + ": " + error);

    // A constructor that throws does not run ~Module, so each failure from here on has to undo the
    // earlier steps itself. After a failed entry the exit function is not called.
    if (!callModuleEntry(library_)) {
        closeLibrary(library_);
        throw std::runtime_error("module entry of " + path + " failed");
    }

    using GetFactory = void* (*)();
    auto getFactory = reinterpret_cast<GetFactory>(findSymbol(library_, "GetPluginFactory"));
    if (getFactory != nullptr)
        factory_ = static_cast<v3_plugin_factory**>(getFactory());
    // Covers both a missing symbol and a function that returned null. The entry has succeeded by
    // now, so the exit call comes before the unload.
    if (factory_ == nullptr) {
        callModuleExit(library_);
        closeLibrary(library_);
        throw std::runtime_error(path + " has no plug-in factory");
    }

    v3_cpp_obj(factory_)->get_factory_info(factory_, &factoryInfo_);

    // Version 3 of the factory takes the host context; version 2 has the detailed class list.
    v3_plugin_factory_3** factory3 = nullptr;
    // A factory without this interface is fine and simply gets no context. The context is set
    // before any instance is created, and the reference from the query is dropped at once.
    if (v3_cpp_obj_query_interface(factory_, v3_plugin_factory_3_iid, &factory3) == V3_OK && factory3 != nullptr) {
        v3_cpp_obj(factory3)->set_host_context(factory3, host_.context());
        v3_cpp_obj_unref(factory3);
    }
    v3_plugin_factory_2** factory2 = nullptr;
    // Cleared on failure, because the pointer also decides below which class list is read and
    // whether there is a reference to drop.
    if (v3_cpp_obj_query_interface(factory_, v3_plugin_factory_2_iid, &factory2) != V3_OK)
        factory2 = nullptr;

    const int32_t count = v3_cpp_obj(factory_)->num_classes(factory_);
    for (int32_t i = 0; i < count; ++i) {
        ClassInfo info;
        if (factory2 != nullptr) {
            v3_class_info_2 c{};
            // Unreadable classes are skipped, so an index into classes_ need not equal the
            // factory's index.
            if (v3_cpp_obj(factory2)->get_class_info_2(factory2, i, &c) != V3_OK)
                continue;
            std::memcpy(info.id, c.class_id, sizeof(v3_tuid));
            info.category = fixedText(c.category, sizeof(c.category));
            info.name = fixedText(c.name, sizeof(c.name));
            info.subCategories = fixedText(c.sub_categories, sizeof(c.sub_categories));
            info.vendor = fixedText(c.vendor, sizeof(c.vendor));
            info.version = fixedText(c.version, sizeof(c.version));
            info.flags = c.class_flags;
        } else {
            // The basic record has only id, category and name; the other ClassInfo fields keep
            // their initial values.
            v3_class_info c{};
            if (v3_cpp_obj(factory_)->get_class_info(factory_, i, &c) != V3_OK)
                continue;
            std::memcpy(info.id, c.class_id, sizeof(v3_tuid));
            info.category = fixedText(c.category, sizeof(c.category));
            info.name = fixedText(c.name, sizeof(c.name));
        }
        info.printedId = printedId(info.id);
        classes_.push_back(info);
    }
    if (factory2 != nullptr)
        v3_cpp_obj_unref(factory2);
}

// Undoes the constructor in reverse. The factory's code lies in the library, so it must be
// released before the exit call and the unload.
Module::~Module() {
    // Releasing the factory drops its hold on host_, which outlives this body.
    v3_cpp_obj_unref(factory_);
    callModuleExit(library_);
    closeLibrary(library_);
}

// Returns the first class whose category matches exactly. The pointer leads into classes_, so it
// must not outlive the Module.
const ClassInfo* Module::findClass(const std::string& category) const {
    for (const ClassInfo& c : classes_)
        if (c.category == category)
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Instance

Instance::Instance(Module& module) {
    // The destructor does not run when a constructor throws, so the catch block calls release,
    // which undoes just the steps that were reached.
    try {
        const ClassInfo* audio = module.findClass("Audio Module Class");
        require(audio != nullptr, "the module has no audio module class");
        v3_plugin_factory** factory = module.factory();

        require(v3_cpp_obj(factory)->create_instance(factory, audio->id, v3_component_iid,
                                                     reinterpret_cast<void**>(&component_)) == V3_OK &&
                    component_ != nullptr,
                "cannot create the audio component");
        require(v3_cpp_obj_initialize(component_, module.host().context()) == V3_OK,
                "the audio component failed to initialise");
        // Set only after a successful initialise, so release knows whether terminate is due or a
        // plain unref is enough.
        componentReady_ = true;
        // A second interface of the same component, with its own reference that release gives back
        // separately.
        require(v3_cpp_obj_query_interface(component_, v3_audio_processor_iid, &processor_) == V3_OK &&
                    processor_ != nullptr,
                "the component has no audio processor interface");

        // The component names the class of its controller, and the factory then creates it as a
        // separate object.
        v3_tuid controllerId{};
        require(v3_cpp_obj(component_)->get_controller_class_id(component_, controllerId) == V3_OK,
                "the component names no edit controller");
        require(v3_cpp_obj(factory)->create_instance(factory, controllerId, v3_edit_controller_iid,
                                                     reinterpret_cast<void**>(&controller_)) == V3_OK &&
                    controller_ != nullptr,
                "cannot create the edit controller");
        require(v3_cpp_obj_initialize(controller_, module.host().context()) == V3_OK,
                "the edit controller failed to initialise");
        controllerReady_ = true;
        // From here on the controller's edits and restart requests land in handler_.
        v3_cpp_obj(controller_)->set_component_handler(controller_, handler_.handler());

        // Separate component and controller talk through a pair of connection points.
        if (v3_cpp_obj_query_interface(component_, v3_connection_point_iid, &componentPoint_) != V3_OK)
            componentPoint_ = nullptr;
        if (v3_cpp_obj_query_interface(controller_, v3_connection_point_iid, &controllerPoint_) != V3_OK)
            controllerPoint_ = nullptr;
        // Both sides must offer a connection point, and each is told about the other. The pointers
        // are kept so release can disconnect the same pair.
        if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
            v3_cpp_obj(componentPoint_)->connect(componentPoint_, controllerPoint_);
            v3_cpp_obj(controllerPoint_)->connect(controllerPoint_, componentPoint_);
        }

        // Like a host, hand the controller the component's current state.
        MemoryStream state;
        v3_cpp_obj(component_)->get_state(component_, state.stream());
        // The first stream's position stands behind the bytes just written, so the controller
        // reads them from a stream of its own.
        MemoryStream reader(state.bytes());
        v3_cpp_obj(controller_)->set_component_state(controller_, reader.stream());
    } catch (...) {
        release();
        throw;
    }
}

Instance::~Instance() { release(); }

// Copes with a half-built instance: null pointers and the ready flags skip steps that never
// happened. It clears both as it goes, so a second call does nothing.
void Instance::release() {
    // Processing has to end before anything is disconnected or terminated.
    if (processing_ || active_)
        stop();
    // Both points are still held here, so each side can be told to let go of the other before
    // either is released.
    if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
        v3_cpp_obj(componentPoint_)->disconnect(componentPoint_, controllerPoint_);
        v3_cpp_obj(controllerPoint_)->disconnect(controllerPoint_, componentPoint_);
    }
    if (componentPoint_ != nullptr)
        v3_cpp_obj_unref(componentPoint_);
    if (controllerPoint_ != nullptr)
        v3_cpp_obj_unref(controllerPoint_);
    componentPoint_ = controllerPoint_ = nullptr;

    if (controller_ != nullptr) {
        if (controllerReady_) {
            // Takes the handler away before terminate, so the controller is not left holding a
            // pointer to handler_, which goes with this instance.
            v3_cpp_obj(controller_)->set_component_handler(controller_, nullptr);
            v3_cpp_obj_terminate(controller_);
        }
        v3_cpp_obj_unref(controller_);
        controller_ = nullptr;
    }
    if (processor_ != nullptr) {
        v3_cpp_obj_unref(processor_);
        processor_ = nullptr;
    }
    if (component_ != nullptr) {
        // The component comes last: its processor reference is gone by now, and terminate comes
        // before its own final unref.
        if (componentReady_)
            v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
        component_ = nullptr;
    }
    componentReady_ = controllerReady_ = false;
}

// Must come before start(). It stops at the first refusal and returns that result, leaving the
// earlier steps in place.
v3_result Instance::setupProcessing(const ProcessSetup& setup) {
    // Kept because process() fills in the process mode from it for each block.
    setup_ = setup;
    v3_process_setup s{};
    s.process_mode = setup.processMode;
    s.symbolic_sample_size = V3_SAMPLE_32;
    s.max_block_size = setup.maxBlockSize;
    s.sample_rate = setup.sampleRate;
    v3_result r = v3_cpp_obj(processor_)->setup_processing(processor_, &s);
    if (r != V3_OK)
        return r;

    // One stereo bus each way: the two speaker bits stand for two channels, which matches the two
    // channel pointers process() passes.
    v3_speaker_arrangement stereoIn = V3_SPEAKER_L | V3_SPEAKER_R, stereoOut = V3_SPEAKER_L | V3_SPEAKER_R;
    r = v3_cpp_obj(processor_)->set_bus_arrangements(processor_, &stereoIn, 1, &stereoOut, 1);
    if (r != V3_OK)
        return r;

    // Bus 0 is the only one used in each direction.
    for (int32_t direction : {V3_INPUT, V3_OUTPUT}) {
        r = v3_cpp_obj(component_)->activate_bus(component_, V3_AUDIO, direction, 0, true);
        if (r != V3_OK)
            return r;
    }
    // Puts the sample clock back to zero. stop() and start() leave it alone, so only a new setup
    // restarts the timeline.
    context_ = {};
    context_.sample_rate = setup.sampleRate;
    return V3_OK;
}

// Activates first, then starts processing; stop() goes the other way round.
v3_result Instance::start() {
    v3_result r = v3_cpp_obj(component_)->set_active(component_, true);
    if (r != V3_OK)
        return r;
    active_ = true;
    r = v3_cpp_obj(processor_)->set_processing(processor_, true);
    // If this second step fails, active_ stays true, so stop() or release still deactivates the
    // component.
    processing_ = r == V3_OK;
    return r;
}

// Each flag guards its own call, so this works after a half-failed start and does nothing when
// called again.
void Instance::stop() {
    if (processing_)
        v3_cpp_obj(processor_)->set_processing(processor_, false);
    if (active_)
        v3_cpp_obj(component_)->set_active(component_, false);
    processing_ = active_ = false;
}

// Both inputs and outputs need two channel pointers with at least the given number of frames.
// Either set of parameter changes may be null.
v3_result Instance::process(const float* const* inputs, float* const* outputs, int32_t frames,
                            ParameterChanges* inputChanges, ParameterChanges* outputChanges) {
    // The ABI's buffers are mutable pointers; the plug-in only reads the inputs.
    float* in[2] = {const_cast<float*>(inputs[0]), const_cast<float*>(inputs[1])};
    float* out[2] = {outputs[0], outputs[1]};
    v3_audio_bus_buffers inBus{}, outBus{};
    inBus.num_channels = 2;
    inBus.channel_buffers_32 = in;
    outBus.num_channels = 2;
    outBus.channel_buffers_32 = out;

    v3_process_data data{};
    data.process_mode = setup_.processMode;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = frames;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.input_params = inputChanges != nullptr ? inputChanges->changes() : nullptr;
    data.output_params = outputChanges != nullptr ? outputChanges->changes() : nullptr;
    data.ctx = &context_;

    const v3_result r = v3_cpp_obj(processor_)->process(processor_, &data);
    // Advanced after the call, so the plug-in sees the time of the block's first sample: with
    // blocks of 512 it reads 0, 512, 1024.
    context_.continuous_time_in_samples += frames;
    return r;
}

// The limits cap single writes, which makes the plug-in face short writes: {1} lets through one
// byte per call. The bytes written so far are returned even on failure, so pass result to tell the
// cases apart.
std::string Instance::getState(const std::vector<int32_t>& writeLimits, v3_result* result) {
    MemoryStream stream({}, writeLimits);
    const v3_result r = v3_cpp_obj(component_)->get_state(component_, stream.stream());
    if (result != nullptr)
        *result = r;
    return stream.bytes();
}

v3_result Instance::setState(const std::string& bytes, const std::vector<int32_t>& readLimits) {
    handler_.loadingState = true;
    // Component and controller each get a stream of their own, so both read the state from its
    // start and run through the read limits from the first entry.
    MemoryStream forComponent(bytes, readLimits);
    const v3_result r = v3_cpp_obj(component_)->set_state(component_, forComponent.stream());
    MemoryStream forController(bytes, readLimits);
    v3_cpp_obj(controller_)->set_component_state(controller_, forController.stream());
    handler_.loadingState = false;
    // This is the component's answer; the controller's does not enter into it.
    return r;
}

double Instance::toNormalised(v3_param_id id, double plain) const {
    return v3_cpp_obj(controller_)->plain_parameter_to_normalised(controller_, id, plain);
}

double Instance::toPlain(v3_param_id id, double normalised) const {
    return v3_cpp_obj(controller_)->normalised_parameter_to_plain(controller_, id, normalised);
}

// ---------------------------------------------------------------------------
// State text

namespace {
// Both markers are kept without their NUL, which the two functions below add.
const std::string kBegin("__dpf_parameters_begin__");
const std::string kEnd("__dpf_parameters_end__");
}  // namespace

// Reads begin marker, NUL, then "gain" NUL "0.5" NUL and so on, then the tail, giving the pair
// gain and 0.5. Pairs are added only after all checks, so a false result leaves the list empty.
bool parseParameterState(const std::string& bytes, StatePairs& pairs) {
    pairs.clear();
    const std::string head = kBegin + '\0';
    // The length is given because the text starts with a NUL; without it the string would be
    // empty.
    const std::string tail = kEnd + std::string("\0\xfe\0", 3);
    // The size comes first: it keeps head and tail from overlapping and the subtraction below from
    // wrapping round.
    if (bytes.size() < head.size() + tail.size() || bytes.compare(0, head.size(), head) != 0 ||
        bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0)
        return false;

    // Between the markers: NUL-terminated texts, alternately symbol and value.
    size_t at = head.size();
    const size_t stop = bytes.size() - tail.size();
    std::vector<std::string> texts;
    while (at < stop) {
        const size_t nul = bytes.find('\0', at);
        // A last text without its own NUL would find the one inside the tail, beyond stop, and is
        // refused.
        if (nul == std::string::npos || nul >= stop)
            return false;
        texts.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    // An odd count means a symbol without a value.
    if (texts.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < texts.size(); i += 2)
        pairs.emplace_back(texts[i], texts[i + 1]);
    return true;
}

// The inverse of parseParameterState, keeping order and duplicates. Nothing is escaped, so a NUL
// inside a symbol or value would shift the pairs that follow.
std::string makeParameterState(const StatePairs& pairs) {
    std::string out = kBegin + '\0';
    for (const auto& [symbol, value] : pairs) {
        out += symbol;
        out += '\0';
        out += value;
        out += '\0';
    }
    out += kEnd;
    out += std::string("\0\xfe\0", 3);
    return out;
}

std::string formatValue(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// The whole text must be a number: "0.5x" fails because reading stops at the x, and so do empty
// text and a leading space. value may already be changed when false is returned, as it is for
// "0.5x".
bool parseValue(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// ---------------------------------------------------------------------------
// Render

std::vector<float> renderInterleaved(Module& module, const std::vector<float>& input,
                                     const std::vector<std::pair<std::string, float>>& parameters,
                                     const ProcessSetup& setup) {
    // Samples alternate left and right, so an odd count would leave half a frame.
    if (input.size() % 2 != 0)
        throw std::invalid_argument("interleaved stereo input needs an even sample count");

    // If a later step throws, the destructor stops and releases the plug-in.
    Instance instance(module);
    require(instance.setupProcessing(setup) == V3_OK, "the plug-in refused the processing setup");

    // Values go in through the state: read it, replace those named by symbol, write it back before
    // start. Parameters not listed keep the values they had, and an empty list leaves the state
    // alone.
    if (!parameters.empty()) {
        StatePairs pairs;
        require(parseParameterState(instance.getState(), pairs), "the plug-in wrote an unreadable state");
        for (const auto& [symbol, value] : parameters) {
            auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == symbol; });
            if (it == pairs.end())
                throw std::invalid_argument("no parameter with symbol " + symbol);
            it->second = formatValue(value);
        }
        require(instance.setState(makeParameterState(pairs)) == V3_OK, "the plug-in refused the state");
    }
    require(instance.start() == V3_OK, "the plug-in failed to start processing");

    // At least one frame per block, so a maximum of zero or less cannot give an empty or
    // wrapped-round block size.
    const size_t block = static_cast<size_t>(std::max(setup.maxBlockSize, 1));
    std::vector<float> output = test::renderInBlocks(input, block, [&](float** in, float** out, size_t n) {
        // A refused block leaves by exception, so the callback itself only ever returns true.
        require(instance.process(in, out, static_cast<int32_t>(n)) == V3_OK, "the plug-in failed to process");
        return true;
    });
    instance.stop();
    return output;
}

}  // namespace tuvo::vst3host
