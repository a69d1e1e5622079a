/*
 * Stands in for a profiler by filling its function table with recorders. Each recorder turns its
 * arguments into a FakeProfilerCall marked with its slot number and appends it to the calls list,
 * which therefore keeps the order of the calls. Tests hand out the table, or its encoded address
 * from fluxmini_handle, and then read the list directly or by slot through calls_of.
 */
#include "fake_profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The table pointer is reinterpreted as the whole fake, which works only while api sits at the
// very start of FakeProfiler.
static FakeProfiler *self(const ProfluxApi *api) { return (FakeProfiler *)(const void *)api; }

static int32_t version_check(const ProfluxApi *api, int32_t a, int32_t b, int32_t c, int32_t d) {
    FakeProfilerCall call;
    call.slot = 0;
    call.words = {a, b, c, d};
    self(api)->calls.push_back(call);
    return self(api)->version_answer;
}

static void *dynamic_string(const ProfluxApi *api, const char *text) {
    FakeProfilerCall call;
    call.slot = 5;
    call.name = text ? text : "";
    self(api)->calls.push_back(call);
    // Hands back the caller's own pointer, null included, so a test can recognise it when it turns
    // up as the argument of a later zone.
    return (void *)text;
}

static void enter_zone(const ProfluxApi *api, int32_t a, int32_t b, int32_t c, int32_t d, const char *file,
                       int32_t line, uint64_t *cache, const char *zone, ...) {
    FakeProfilerCall call;
    call.slot = 20;
    call.words = {a, b, c, d};
    call.file = file;
    call.line = line;
    call.cache = cache;
    call.name = zone;
    // The name keeps the raw format in either case. "Frame %d" with 7 also gives the formatted
    // text "Frame 7". A format with a different conversion, such as "%s", has its first argument
    // kept as a pointer instead, without reading what it points to.
    if (std::strstr(zone, "%d") != nullptr) {
        // Integer arguments: the zone's name as the profiler would show it.
        char text[256];
        va_list args;
        va_start(args, zone);
        std::vsnprintf(text, sizeof text, zone, args);
        va_end(args);
        call.formatted = text;
    } else if (std::strchr(zone, '%') != nullptr) {
        va_list args;
        va_start(args, zone);
        call.argument = va_arg(args, const void *);
        va_end(args);
    }
    self(api)->calls.push_back(call);
}

static void leave_zone(const ProfluxApi *api, int32_t a, int32_t b, const char *file, int32_t line) {
    FakeProfilerCall call;
    call.slot = 21;
    call.words = {a, b};
    call.file = file;
    call.line = line;
    self(api)->calls.push_back(call);
}

static void alloc_event(const ProfluxApi *api, const void *block, size_t size, const char *file, int32_t line,
                        uint64_t *cache, const char *category) {
    FakeProfilerCall call;
    call.slot = 28;
    call.block = block;
    call.size = size;
    // A null file or category is recorded as empty text, so code that has no source position can
    // still report a block.
    call.file = file ? file : "";
    call.line = line;
    call.cache = cache;
    call.name = category ? category : "";
    self(api)->calls.push_back(call);
}

static void free_event(const ProfluxApi *api, const void *block, const char *file, int32_t line, uint64_t *cache) {
    FakeProfilerCall call;
    call.slot = 29;
    call.block = block;
    call.file = file ? file : "";
    call.line = line;
    call.cache = cache;
    self(api)->calls.push_back(call);
}

static void plot(const ProfluxApi *api, const void *zero, int32_t kind, int32_t count, double value,
                 uint64_t *cache, const char *name) {
    FakeProfilerCall call;
    call.slot = 34;
    call.argument = zero;
    call.words = {kind, count};
    call.value = value;
    call.cache = cache;
    call.name = name;
    self(api)->calls.push_back(call);
}

static void message(const ProfluxApi *api, int32_t zero, int32_t flags, uint64_t *cache, const char *format, ...) {
    FakeProfilerCall call;
    call.slot = 41;
    call.words = {zero};
    call.flags = flags;
    call.cache = cache;
    char text[512];
    va_list args;
    va_start(args, format);
    // Formatted during the call, because the arguments are gone afterwards. The name thus holds
    // the finished text, unlike in enter_zone, cut to 511 characters if longer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    call.name = text;
    self(api)->calls.push_back(call);
}

FakeProfiler::FakeProfiler() {
    // Slots that are not filled below stay null. A caller must cast a slot back to the exact
    // signature of its recorder before calling it.
    std::memset(&api, 0, sizeof api);
    api.slots[0] = (ProfluxFunction)version_check;
    api.slots[5] = (ProfluxFunction)dynamic_string;
    api.slots[20] = (ProfluxFunction)enter_zone;
    api.slots[21] = (ProfluxFunction)leave_zone;
    api.slots[28] = (ProfluxFunction)alloc_event;
    api.slots[29] = (ProfluxFunction)free_event;
    api.slots[34] = (ProfluxFunction)plot;
    api.slots[41] = (ProfluxFunction)message;
}

// Applying the same XOR again gives back the address of api, so the handle is good only while this
// object lives and stays in place.
uintptr_t FakeProfiler::fluxmini_handle() const { return (uintptr_t)&api ^ (uintptr_t)LUMO_FLUXMINI_HANDLE_KEY; }

std::vector<FakeProfilerCall> FakeProfiler::calls_of(int slot) const {
    std::vector<FakeProfilerCall> out;
    for (const FakeProfilerCall &call : calls)
        if (call.slot == slot) out.push_back(call);
    return out;
}
