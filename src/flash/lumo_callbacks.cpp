// Host callbacks, translation hooks, the profiler and the debugging connection, and the small per-player
// exports of user data, collector sizes and textures from platform resource files.
#include <stdarg.h>

#include "as3vm_host.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_bitmap.h"
#include "swf_draw.h"

// Keeps the hooks a host installs for the whole process and carries the library's calls out to
// them. Translations arrive as UTF-8 at load time and as UTF-16 from scripts and text fields, go
// to whichever variant is installed, and come back as UTF-16. Who owns such a result is read from
// the hook again when it is freed, so the hook must not change between the two. Profiler calls go
// through a table of slots and do nothing without one. The debugging connection belongs to a
// single player and passes through attach, poll, receive and detach.
LumoHostCallbacks lumo_host_callbacks;
// LumoInstallPerfmon stores it; attaching to a player is the separate work of lumo_use_viewscope.
ViewscopeHooks *lumo_default_viewscope = nullptr;
// May be null, which the resource installer below tests before it asks for a texture.
const PixaFunctions *lumo_pixa = nullptr;

// In each of the three hooks at most one of the words `utf8` and `utf16` is set, as every setter
// clears the other. Translating and freeing both rely on that to tell the variants apart.
LumoTranslationFunctions lumo_translation_loadtime;
LumoTranslationFunctions lumo_translation_runtime;
LumoTranslationFunctions lumo_translation_textfield;

// Null means no profiler. Zones and memory events read this pointer, plots read the detail
// pointer, which is set only from level 1 upward.
const ProfluxApi *lumo_proflux = nullptr;
const ProfluxApi *lumo_proflux_detail = nullptr;

// ---- callback setters ----

LUMO_EXPORT void LumoSetWarningCallback(LumoWarningCallback callback, void *user) {
    // The callback and its user pointer are replaced as a pair; the former user pointer is not
    // freed, it stays the host's.
    lumo_host_callbacks.warning = callback;
    lumo_host_callbacks.warning_user = user;
}

LUMO_EXPORT void LumoSetTraceCallbackUTF8(LumoTraceCallbackUTF8 callback, void *user) {
    // The UTF-8 and UTF-16 trace callbacks have separate fields, so setting one leaves the other
    // installed, unlike the translation hooks.
    lumo_host_callbacks.trace_utf8 = callback;
    lumo_host_callbacks.trace_utf8_user = user;
}

LUMO_EXPORT void LumoSetTraceCallbackUTF16(LumoTraceCallbackUTF16 callback, void *user) {
    lumo_host_callbacks.trace_utf16 = callback;
    lumo_host_callbacks.trace_utf16_user = user;
}

LUMO_EXPORT void LumoSetAS3ExternalFunctionCallbackUTF8(LumoExternalFunctionCallbackUTF8 callback, void *user) {
    lumo_host_callbacks.external_utf8 = callback;
    lumo_host_callbacks.external_utf8_user = user;
}

LUMO_EXPORT void LumoSetAS3ExternalFunctionCallbackUTF16(LumoExternalFunctionCallbackUTF16 callback, void *user) {
    lumo_host_callbacks.external_utf16 = callback;
    lumo_host_callbacks.external_utf16_user = user;
}

LUMO_EXPORT void LumoSetCustomDrawCallback(LumoCustomDrawCallback callback, void *user) {
    // Stored for the whole process; the callback is not given per player.
    lumo_host_callbacks.custom_draw = callback;
    lumo_host_callbacks.custom_draw_user = user;
}

// ---- profiler ----

// A profiler slot as the function type of its call (void (*)(void) converts to any of them).
#define proflux_slot(api, slot) ((api)->slots[slot])

void lumo_zone_enter(LumoZoneSite *site, const char *file, int32_t line, const char *name) {
    // The pointer is read once into a local, so the test and the call use the same table even if
    // the profiler is replaced in between.
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxEnterZone)proflux_slot(api, 20))(api, 0, 0, 0, 0, file, line, &site->cache, name);
}

void lumo_zone_enter_string(LumoZoneSite *site, const char *file, int32_t line, const char *name,
                            void *dynamic_string) {
    // Shares slot 20 with the plain zone: the function type is variadic, and the string follows
    // the name as an extra argument.
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxEnterZone)proflux_slot(api, 20))(api, 0, 0, 0, 0, file, line, &site->cache, name, dynamic_string);
}

void lumo_zone_enter_ints(LumoZoneSite *site, const char *file, int32_t line, const char *name, int32_t a,
                          int32_t b) {
    // The two integers follow the name in the same way, so `name` has to be written to match them.
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxEnterZone)proflux_slot(api, 20))(api, 0, 0, 0, 0, file, line, &site->cache, name, a, b);
}

void lumo_zone_leave(const char *file, int32_t line) {
    // Gets neither a site nor a name, so the caller has to pair each leave with one enter.
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxLeaveZone)proflux_slot(api, 21))(api, 0, 0, file, line);
}

void *lumo_profiler_dynamic_string(const char *text) {
    const ProfluxApi *api = lumo_proflux;
    // Null without a profiler; a caller can pass it on, since entering a zone does nothing then
    // either.
    if (api == nullptr) return nullptr;
    return ((ProfluxDynamicString)proflux_slot(api, 5))(api, text);
}

void lumo_profiler_alloc_event(const void *block, size_t size, const char *file, int32_t line,
                               const char *category) {
    // One word shared by all allocation events and kept between calls, whereas each zone brings
    // the word of its own site.
    static uint64_t site_cache;
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxAllocEvent)proflux_slot(api, 28))(api, block, size, file, line, &site_cache, category);
}

void lumo_profiler_free_event(const void *block, const char *file, int32_t line) {
    // Separate from the word of the allocation events, so the two kinds never share what the
    // profiler keeps there.
    static uint64_t site_cache;
    const ProfluxApi *api = lumo_proflux;
    if (api == nullptr) return;
    ((ProfluxFreeEvent)proflux_slot(api, 29))(api, block, file, line, &site_cache);
}

void lumo_profiler_plot(LumoZoneSite *site, double value, const char *name) {
    // Reads the detail pointer, so at level 0 plots are silent while zones still work.
    const ProfluxApi *api = lumo_proflux_detail;
    if (api == nullptr) return;
    ((ProfluxPlot)proflux_slot(api, 34))(api, nullptr, 3, 1, value, &site->cache, name);
}

// Installs both pointers, then checks the version; a mismatch uninstalls the profiler again.
static void install_profiler(const ProfluxApi *api, int32_t level) {
    lumo_proflux = api;
    lumo_proflux_detail = level >= 1 ? api : nullptr;
    // A null table uninstalls: both pointers are null by now and there is no version to check.
    if (api == nullptr) return;
    // Slot 0 answers 0 when the table fits; any other answer is a mismatch.
    if (((ProfluxVersionCheck)proflux_slot(api, 0))(api, 2, 0, 55, 0) != 0) {
        lumo_proflux = nullptr;
        lumo_proflux_detail = nullptr;
        // Comes after both pointers are cleared, so nothing the report does can reach the rejected
        // table.
        lumo_report(nullptr, LUMO_ERROR_VERSION, "Proflux version doesn't match, may fail or crash");
    }
}

LUMO_EXPORT void LumoUseProflux(const ProfluxApi *api, int32_t level) { install_profiler(api, level); }

LUMO_EXPORT void LumoUseFluxmini(uintptr_t handle, int32_t level) {
    // The handle is the table's address combined with a key by XOR, and the same XOR undoes it: (p
    // ^ k) ^ k is p. Zero is tested first, as it would otherwise turn into the key and look like a
    // table.
    const ProfluxApi *api = handle == 0 ? nullptr : (const ProfluxApi *)(handle ^ (uintptr_t)LUMO_FLUXMINI_HANDLE_KEY);
    install_profiler(api, level);
}

// ---- translation hooks ----

static void set_plain_hook(LumoTranslationFunctions *hook, int32_t utf8, LumoTranslateFunction function,
                           void *user, LumoTranslationFreeFunction free_function, void *free_user) {
    // The function is kept as an untyped word that call_hook casts back. The other variant is
    // always cleared, so a null function switches the whole hook off.
    if (utf8) {
        hook->utf8 = (void *)function;
        hook->utf16 = nullptr;
    } else {
        hook->utf16 = (void *)function;
        hook->utf8 = nullptr;
    }
    hook->user = user;
    // Set together with the function, because the answers of one host function have to go back to
    // the free function that came with it.
    hook->free_function = free_function;
    hook->free_user = free_user;
}

LUMO_EXPORT void LumoSetLoadtimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                    LumoTranslationFreeFunction free_function, void *free_user) {
    // The name without an encoding means UTF-16, so this call and the next one do the same.
    set_plain_hook(&lumo_translation_loadtime, 0, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetLoadtimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                         LumoTranslationFreeFunction free_function,
                                                         void *free_user) {
    set_plain_hook(&lumo_translation_loadtime, 0, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetLoadtimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                        LumoTranslationFreeFunction free_function,
                                                        void *free_user) {
    set_plain_hook(&lumo_translation_loadtime, 1, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetRuntimeTranslationFunction(LumoTranslateFunction function, void *user,
                                                   LumoTranslationFreeFunction free_function, void *free_user) {
    // As at load time, the name without an encoding selects UTF-16.
    set_plain_hook(&lumo_translation_runtime, 0, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetRuntimeTranslationFunctionUTF16(LumoTranslateFunction function, void *user,
                                                        LumoTranslationFreeFunction free_function,
                                                        void *free_user) {
    set_plain_hook(&lumo_translation_runtime, 0, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetRuntimeTranslationFunctionUTF8(LumoTranslateFunction function, void *user,
                                                       LumoTranslationFreeFunction free_function,
                                                       void *free_user) {
    set_plain_hook(&lumo_translation_runtime, 1, function, user, free_function, free_user);
}

// The text-field hook always takes the context: the function goes into the with-context word of its
// variant, and the plain word only says that the variant is active.
static void set_textfield_hook(int32_t utf8, LumoTranslateContextFunction function, void *user,
                               LumoTranslationFreeFunction free_function, void *free_user) {
    LumoTranslationFunctions *hook = &lumo_translation_textfield;
    // Tells call_hook to take the function from the with-context words; the plain setters never
    // touch this flag.
    hook->with_context = 1;
    // The value 1 is only a marker that the variant is active. It is never called; translate_utf16
    // and free_translation just compare it with null.
    void *active = function != nullptr ? (void *)(uintptr_t)1 : nullptr;
    if (utf8) {
        hook->utf8_context = function;
        hook->utf8 = active;
        // Both words of the other variant are cleared, so that neither the lookup nor the freeing
        // can pick a stale one.
        hook->utf16_context = nullptr;
        hook->utf16 = nullptr;
    } else {
        hook->utf16_context = function;
        hook->utf16 = active;
        hook->utf8_context = nullptr;
        hook->utf8 = nullptr;
    }
    hook->user = user;
    hook->free_function = free_function;
    hook->free_user = free_user;
}

LUMO_EXPORT void LumoSetTextfieldTranslationFunctionUTF16(LumoTranslateContextFunction function, void *user,
                                                          LumoTranslationFreeFunction free_function,
                                                          void *free_user) {
    set_textfield_hook(0, function, user, free_function, free_user);
}

LUMO_EXPORT void LumoSetTextfieldTranslationFunctionUTF8(LumoTranslateContextFunction function, void *user,
                                                         LumoTranslationFreeFunction free_function,
                                                         void *free_user) {
    set_textfield_hook(1, function, user, free_function, free_user);
}

static int32_t call_hook(const LumoTranslationFunctions *hook, int32_t utf8, const LumoTranslationText *in,
                         LumoTranslationText *out, const LumoTextfieldTranslationContext *context) {
    if (hook->with_context) {
        LumoTranslateContextFunction function = utf8 ? hook->utf8_context : hook->utf16_context;
        // A missing function counts as "not translated", and any non-zero answer becomes 1.
        return function != nullptr && function(hook->user, in, out, context) != 0;
    }
    // Casts the word back to the type set_plain_hook stored it from.
    LumoTranslateFunction function = (LumoTranslateFunction)(utf8 ? hook->utf8 : hook->utf16);
    return function != nullptr && function(hook->user, in, out) != 0;
}

// A terminated UTF-16 block of the player holding a UTF-8 text, invalid sequences as `replacement`; null
// when the text is not convertible or memory is short.
static lumo_char16 *new_utf16_block(Lumo *player, const char *text, int32_t length, int32_t replacement,
                                    int32_t *out_units) {
    // The first pass has no buffer and only counts the units; the second one below writes them. An
    // empty text skips both, so `text` may then be null.
    int32_t units = length == 0 ? 0 : lumo_utf8_to_utf16(nullptr, 0, text, length, replacement, 0);
    if (units < 0) return nullptr;
    // One unit more for the terminator: a two-byte "é" is one unit and takes a block of 4 bytes.
    // The caller owns the block and frees it with lumo_free.
    lumo_char16 *block = (lumo_char16 *)lumo_alloc_nothrow(player, ((size_t)units + 1) * sizeof(lumo_char16),
                                                           LUMO_MEM_AS3_TRANSLATION_TEMP, __FILE__);
    if (block == nullptr) return nullptr;
    if (units > 0) lumo_utf8_to_utf16(block, units + 1, text, length, replacement, 1);
    // Set here in any case, as the empty text never reaches the converter.
    block[units] = 0;
    *out_units = units;
    return block;
}

// Calls the UTF-8 variant with a terminated UTF-8 text and turns its answer into a UTF-16 block of the
// player (invalid sequences become "?"); the host's answer goes back through the free function.
static int32_t translate_through_utf8(Lumo *player, const LumoTranslationFunctions *hook, const char *utf8,
                                      int32_t bytes, const lumo_char16 **out, int32_t *out_length,
                                      const LumoTextfieldTranslationContext *context) {
    LumoTranslationText in = {utf8, (uint32_t)bytes};
    LumoTranslationText answer = {nullptr, 0};
    // An answer the hook declines is not freed: the host hands memory over only together with a
    // non-zero result.
    if (!call_hook(hook, 1, &in, &answer, context)) return 0;
    const char *text = (const char *)answer.text;
    // Bounds the unsigned length before the cast: 3000000000 would turn negative and is cut to
    // 1073741823.
    int32_t length = answer.length > INT32_MAX / 2 ? INT32_MAX / 2 : (int32_t)answer.length;
    int32_t done = 0;
    // Null with length 0 is a valid empty translation and yields an empty block; null with any
    // other length is refused.
    if (text != nullptr || length == 0) {
        int32_t units = 0;
        lumo_char16 *block = new_utf16_block(player, text, length, '?', &units);
        if (block != nullptr) {
            *out = block;
            *out_length = units;
            done = 1;
        }
    }
    // Runs after the conversion has copied the text, and also when it failed, since the host gave
    // the answer out either way. It gets the host's own length, not the bounded one.
    if (hook->free_function != nullptr && answer.text != nullptr)
        hook->free_function(hook->free_user, answer.text, answer.length);
    return done;
}

static int32_t translate_utf16(Lumo *player, const LumoTranslationFunctions *hook, const lumo_char16 *text,
                               int32_t length, const lumo_char16 **out, int32_t *out_length,
                               const LumoTextfieldTranslationContext *context) {
    if (length < 0) return 0;
    // The direct path: the input is passed as it is, and the host's answer is handed on without a
    // copy, to be returned later by free_translation.
    if (hook->utf16 != nullptr) {
        LumoTranslationText in = {text, (uint32_t)length};
        LumoTranslationText answer = {nullptr, 0};
        // Null is refused here even with length 0, because a null result could not be told from
        // none when it is freed.
        if (!call_hook(hook, 0, &in, &answer, context) || answer.text == nullptr) return 0;
        *out = (const lumo_char16 *)answer.text;
        *out_length = answer.length > INT32_MAX ? INT32_MAX : (int32_t)answer.length;
        return 1;
    }
    if (hook->utf8 == nullptr) return 0;
    // Counts the bytes first, as the block below has to be sized before the text is written.
    int32_t bytes = lumo_utf16_to_utf8(nullptr, 0, text, length, 0);
    if (bytes < 0) return 0;
    // One byte more for the terminator that translate_through_utf8 expects behind the text.
    char *utf8 = (char *)lumo_alloc_nothrow(player, (size_t)bytes + 1, LUMO_MEM_AS3_TRANSLATION_TEMP, __FILE__);
    if (utf8 == nullptr) return 0;
    if (bytes > 0) lumo_utf16_to_utf8(utf8, bytes + 1, text, length, 1);
    utf8[bytes] = 0;
    int32_t done = translate_through_utf8(player, hook, utf8, bytes, out, out_length, context);
    // Freed on success and on failure alike; the result is a block of its own and does not point
    // into this one.
    lumo_free(player, utf8);
    return done;
}

int32_t lumo_translate_loadtime(Lumo *player, const char *text, int32_t length, const lumo_char16 **out,
                                int32_t *out_length) {
    const LumoTranslationFunctions *hook = &lumo_translation_loadtime;
    // Leaves before any allocation when no hook is installed, so untranslated loading costs
    // nothing here.
    if (length < 0 || (hook->utf16 == nullptr && hook->utf8 == nullptr)) return 0;
    if (hook->utf16 != nullptr) {
        int32_t units = 0;
        // The source is UTF-8 but the hook wants UTF-16, so it gets a converted copy in which
        // invalid sequences appear as U+FFFD.
        lumo_char16 *utf16 = new_utf16_block(player, text, length, 0xFFFD, &units);
        if (utf16 == nullptr) return 0;
        int32_t done = translate_utf16(player, hook, utf16, units, out, out_length, nullptr);
        // The input goes as soon as the hook has answered, so the host's answer has to lie in
        // memory of its own and not inside the input.
        lumo_free(player, utf16);
        return done;
    }
    // The source comes with a length and need not be terminated; the copy gives the hook a
    // terminated text.
    char *copy = (char *)lumo_alloc_nothrow(player, (size_t)length + 1, LUMO_MEM_AS3_TRANSLATION_TEMP, __FILE__);
    if (copy == nullptr) return 0;
    if (length > 0) memcpy(copy, text, (size_t)length);
    copy[length] = 0;
    int32_t done = translate_through_utf8(player, hook, copy, length, out, out_length, nullptr);
    lumo_free(player, copy);
    return done;
}

int32_t lumo_translate_runtime(Lumo *player, const lumo_char16 *text, int32_t length, const lumo_char16 **out,
                               int32_t *out_length) {
    // No context is passed, as the runtime hook is set by the plain setters alone.
    return translate_utf16(player, &lumo_translation_runtime, text, length, out, out_length, nullptr);
}

int32_t lumo_translate_textfield(Lumo *player, const lumo_char16 *text, int32_t length, const lumo_char16 **out,
                                 int32_t *out_length, const LumoTextfieldTranslationContext *context) {
    // The context reaches the host's function, because set_textfield_hook has turned
    // `with_context` on.
    return translate_utf16(player, &lumo_translation_textfield, text, length, out, out_length, context);
}

// A result of the UTF-16 variant is the host's; one of the UTF-8 variant is the player's block.
static void free_translation(Lumo *player, const LumoTranslationFunctions *hook, const lumo_char16 *text,
                             int32_t length) {
    if (text == nullptr) return;
    // The owner is worked out from the hook as it is now, so a text has to be freed before the
    // hook is switched to the other variant.
    if (hook->utf16 != nullptr) {
        // The host is told the size in bytes, two per unit: 5 units give 10, and a negative length
        // counts as 0. Without a free function the host keeps its text.
        if (hook->free_function != nullptr)
            hook->free_function(hook->free_user, text, (uint32_t)LUMO_MAX(length, 0) * 2u);
    } else if (hook->utf8 != nullptr) {
        lumo_free(player, (void *)text);
    }
}

void lumo_free_loadtime_translation(Lumo *player, const lumo_char16 *text, int32_t length) {
    // The text has to go back through the same one of the three hooks that produced it, as their
    // variants and free functions are independent.
    free_translation(player, &lumo_translation_loadtime, text, length);
}

void lumo_free_runtime_translation(Lumo *player, const lumo_char16 *text, int32_t length) {
    free_translation(player, &lumo_translation_runtime, text, length);
}

void lumo_free_textfield_translation(Lumo *player, const lumo_char16 *text, int32_t length) {
    free_translation(player, &lumo_translation_textfield, text, length);
}

// ---- debugging connection ----

static void viewscope_tick_times(Lumo *player, uint64_t out_cycles[2]) {
    // The tool gets the cycles of the last tick first, those of the last draw second.
    out_cycles[0] = player->last_tick_cycles;
    out_cycles[1] = player->last_draw_cycles;
}

static const char *viewscope_player_name(Lumo *player) {
    // A player without a name of its own is shown under its file name.
    return player->name[0] != 0 ? player->name : player->file_name;
}

static const ViewscopeCallbacks k_viewscope_callbacks = {viewscope_tick_times, viewscope_player_name};

// Handed to the tool on attaching, for a connection it ends itself; `detach` is therefore not
// called back.
void lumo_viewscope_detached(Lumo *player) { player->viewscope = nullptr; }

LUMO_EXPORT void LumoInstallPerfmon(ViewscopeHooks *hooks) { lumo_default_viewscope = hooks; }

void lumo_use_viewscope(Lumo *player, ViewscopeHooks *hooks) {
    ViewscopeHooks *current = player->viewscope;
    if (current != nullptr) {
        // Cleared before `detach`, so that whatever the hook calls already finds the player
        // without a connection.
        player->viewscope = nullptr;
        if (current->detach != nullptr) current->detach(player, current);
    }
    // Set before `attach`, so a tool that calls lumo_viewscope_detached during it has its wish
    // kept and is not overwritten afterwards.
    player->viewscope = hooks;
    if (hooks == nullptr) return;
    // A missing `attach`, or one that answers 0, leaves the player unconnected.
    if (hooks->attach == nullptr ||
        hooks->attach(player, hooks, lumo_viewscope_detached, player, &k_viewscope_callbacks) == 0)
        player->viewscope = nullptr;
}

// Claimed: the tool's hooks are the host's, and a player they destroyed would be written after them.
LUMO_EXPORT void LumoUseViewscope(Lumo *player, ViewscopeHooks *hooks) {
    static const char name[] = "LumoUseViewscope";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    lumo_use_viewscope(player, hooks);
    lumo_guard_release(player, name);
}

// One message: its first byte is the kind; an option carries exactly 8 bytes after it, or none to clear.
static void handle_viewscope_message(Lumo *player, const uint8_t *message, uint32_t length) {
    // Reset ahead of the checks, so a message of unknown kind also counts as a sign of life.
    player->draws_since_viewscope_message = 0;
    if (message == nullptr || length == 0) return;
    switch (message[0]) {
    case LUMO_VIEWSCOPE_PAUSE:
        player->viewscope_paused = 1;
        break;
    case LUMO_VIEWSCOPE_RESUME:
        player->viewscope_paused = 0;
        break;
    case LUMO_VIEWSCOPE_SEND_FRAME:
        // The option is dropped first, so it is already 0 while the display list is sent.
        player->viewscope_option = 0;
        lumo_viewscope_send_display_list(player);
        break;
    case LUMO_VIEWSCOPE_OPTION:
        // The message has to be 9 bytes long. The value is copied bytewise because it starts at
        // offset 1 and need not be aligned; a length other than 9 or 1 changes nothing.
        if (length == 1 + sizeof(uint64_t)) memcpy(&player->viewscope_option, message + 1, sizeof(uint64_t));
        else if (length == 1) player->viewscope_option = 0;
        break;
    default:
        break;
    }
}

void lumo_poll_viewscope(Lumo *player) {
    ViewscopeHooks *hooks = player->viewscope;
    if (hooks == nullptr) return;
    // An answer of 0 means that the connection is over; the pointer is cleared before `detach`, as
    // in lumo_use_viewscope.
    if (hooks->poll == nullptr || hooks->poll(player, hooks) == 0) {
        player->viewscope = nullptr;
        if (hooks->detach != nullptr) hooks->detach(player, hooks);
        return;
    }
    if (hooks->receive == nullptr) return;
    // The connection may detach itself while a message is handled.
    while (player->viewscope == hooks) {
        const uint8_t *message = nullptr;
        uint32_t length = hooks->receive(player, hooks, &message);
        // Length 0 ends the round: no message is waiting.
        if (length == 0) break;
        handle_viewscope_message(player, message, length);
    }
}

// ---- small per-player exports ----

LUMO_EXPORT void LumoPlayerSetUserdata(Lumo *player, void *user) {
    // Only the pointer is kept; what it points to stays the host's to free.
    if (player != nullptr) player->user_data = user;
}

LUMO_EXPORT void *LumoPlayerGetUserdata(Lumo *player) { return player != nullptr ? player->user_data : nullptr; }

LUMO_EXPORT void LumoPlayerQueryGCSizes(Lumo *player, LumoPlayerGCSizes *out) {
    if (out == nullptr) return;
    // `out` is filled in either case, so a host reads zeros for an invalid player or one without a
    // VM and never old contents.
    if (lumo_player_is_valid(player) && player->vm != nullptr) as3vm_query_gc_sizes(player, out);
    else memset(out, 0, sizeof *out);
}

LUMO_EXPORT Lumo *LumoPlayerGetGeneric(Lumo *player) { return player; }

// A library is a record of the same type as a player, which lets the generic calls below take
// either.
LUMO_EXPORT Lumo *LumoLibraryGetGeneric(LumoLibrary library) { return lumo_library_from_slot(library); }

// ---- textures from platform resource files ----

LUMO_EXPORT const void *LumoGenericGetTextureResourceMetadata(Lumo *player) {
    return player != nullptr ? player->texture_metadata : nullptr;
}

// Installs the textures of a platform resource file for the player's bitmaps. Guarded like its sibling:
// it calls into the host's table and rewrites bitmap definitions, which a second entry must not see half
// done. A refused entry leaves the out word alone.
LUMO_EXPORT void LumoGenericInstallResourceFile(Lumo *player, const void *resource, uint32_t size, int32_t *out_done) {
    static const char name[] = "LumoGenericInstallResourceFile";
    // Null goes on instead of returning, so that the out word is still set at the end; only a
    // refused claim leaves early.
    if (player != nullptr && !lumo_guard_claim(player, name)) return;
    const LumoTextureMetadata *metadata = player != nullptr ? (const LumoTextureMetadata *)player->texture_metadata : nullptr;
    if (player != nullptr && metadata == nullptr) {
        lumo_report(player, LUMO_ERROR_TEXTURE,
                    "Failed to find platform texture metadata in LumoGenericInstallResourceFile");
    } else if (metadata != nullptr && player->valid) {
        const PixaFunctions *pixa = lumo_pixa;
        int32_t failures = 0;
        for (uint32_t i = 0; i < metadata->count; i++) {
            // Entries lie end to end at a fixed size, and the index is widened before the
            // multiplication.
            const uint8_t *entry = metadata->entries + (size_t)i * LUMO_TEXTURE_METADATA_ENTRY_SIZE;
            uint16_t character_id;
            // The character id sits in the last two bytes of the entry and is copied, as it need
            // not be aligned.
            memcpy(&character_id, entry + LUMO_TEXTURE_METADATA_ENTRY_SIZE - 2, sizeof character_id);
            PixaTextureHandle handle = nullptr;
            // Without the table or this function the handle stays null, and every entry counts as
            // a failure.
            if (pixa != nullptr && pixa->MakeTextureFromResource != nullptr)
                handle = pixa->MakeTextureFromResource(resource, size, entry);
            // A failed entry does not stop the loop: if 3 of 10 fail, the other 7 are installed
            // and one report names the 3.
            if (handle != nullptr) lumo_set_bitmap_texture(player, character_id, handle, 0);
            else failures++;
        }
        if (failures > 0)
            lumo_report(player, LUMO_ERROR_TEXTURE, "Failed to install %d textures in LumoGenericInstallResourceFile",
                        failures);
    }
    if (player != nullptr) lumo_guard_release(player, name);
    // Set to 1 after failures and for a null player as well: it says that the call has run, not
    // that the textures are there.
    if (out_done != nullptr) *out_done = 1;
}

LUMO_EXPORT void LumoGenericSetTextureFromResource(Lumo *player, int32_t character_id, PixaTextureHandle handle) {
    static const char name[] = "LumoGenericSetTextureFromResource";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    // Gives one bitmap a handle the host already has, so no metadata is needed; a null handle is
    // not filtered out here as the installer does.
    if (player->valid) lumo_set_bitmap_texture(player, character_id, handle, 1);
    lumo_guard_release(player, name);
}
