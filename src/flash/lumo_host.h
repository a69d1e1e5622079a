// Host callbacks, translation hooks, the profiler and the debugging connection.
#ifndef LUMO_HOST_H
#define LUMO_HOST_H

#include "lumo_base.h"

// Process-wide host callbacks; LumoInit clears the whole block.
typedef struct LumoHostCallbacks {
    LumoWarningCallback warning;
    void *warning_user;
    LumoTraceCallbackUTF8 trace_utf8;
    void *trace_utf8_user;
    LumoTraceCallbackUTF16 trace_utf16;
    void *trace_utf16_user;
    LumoExternalFunctionCallbackUTF8 external_utf8;
    void *external_utf8_user;
    LumoExternalFunctionCallbackUTF16 external_utf16;
    void *external_utf16_user;
    LumoCustomDrawCallback custom_draw;
    void *custom_draw_user;
    void *texture_substitution[4];
} LumoHostCallbacks;

extern LumoHostCallbacks lumo_host_callbacks;
extern ViewscopeHooks *lumo_default_viewscope;
extern const PixaFunctions *lumo_pixa;

// One translation hook instance (load time, run time, text field).
typedef struct LumoTranslationFunctions {
    void *utf16;              // function, or for the text-field instance a flag (1)
    void *utf8;
    LumoTranslateContextFunction utf16_context;
    LumoTranslateContextFunction utf8_context;
    void *user;
    LumoTranslationFreeFunction free_function;
    void *free_user;
    uint32_t with_context;
} LumoTranslationFunctions;

extern LumoTranslationFunctions lumo_translation_loadtime;
extern LumoTranslationFunctions lumo_translation_runtime;
extern LumoTranslationFunctions lumo_translation_textfield;

int32_t lumo_translate_loadtime(Lumo *player, const char *text, int32_t length, const lumo_char16 **out,
                                int32_t *out_length);
int32_t lumo_translate_runtime(Lumo *player, const lumo_char16 *text, int32_t length, const lumo_char16 **out,
                               int32_t *out_length);
int32_t lumo_translate_textfield(Lumo *player, const lumo_char16 *text, int32_t length,
                                 const lumo_char16 **out, int32_t *out_length,
                                 const LumoTextfieldTranslationContext *context);
void lumo_free_loadtime_translation(Lumo *player, const lumo_char16 *text, int32_t length);
void lumo_free_runtime_translation(Lumo *player, const lumo_char16 *text, int32_t length);
void lumo_free_textfield_translation(Lumo *player, const lumo_char16 *text, int32_t length);

// Profiler: the always-on table (zones, memory events) and the detailed one (plots, messages).
extern const ProfluxApi *lumo_proflux;
extern const ProfluxApi *lumo_proflux_detail;

// A profiler zone: opened and closed explicitly (never across something that can raise).
typedef struct LumoZoneSite {
    uint64_t cache;
} LumoZoneSite;
void lumo_zone_enter(LumoZoneSite *site, const char *file, int32_t line, const char *name);
void lumo_zone_enter_string(LumoZoneSite *site, const char *file, int32_t line, const char *name,
                            void *dynamic_string);
void lumo_zone_leave(const char *file, int32_t line);
#define LUMO_ZONE_BEGIN(name)                                   \
    do {                                                        \
        static LumoZoneSite lumo_zone_site_;                    \
        if (lumo_proflux) lumo_zone_enter(&lumo_zone_site_, __FILE__, __LINE__, name); \
    } while (0)
// A zone whose name carries one or two %d directives for the integer arguments.
void lumo_zone_enter_ints(LumoZoneSite *site, const char *file, int32_t line, const char *name, int32_t a,
                          int32_t b);
#define LUMO_ZONE_BEGIN_INTS(name, a, b)                                                  \
    do {                                                                                  \
        static LumoZoneSite lumo_zone_site_;                                              \
        if (lumo_proflux) lumo_zone_enter_ints(&lumo_zone_site_, __FILE__, __LINE__, name, (a), (b)); \
    } while (0)
#define LUMO_ZONE_END()                                         \
    do {                                                        \
        if (lumo_proflux) lumo_zone_leave(__FILE__, __LINE__);  \
    } while (0)
// Detail zones: entered only when the profiler was installed with detail level 1 or more. The begin
// yields whether the zone was entered; the end takes that answer, so that the pair always balances.
#define LUMO_DETAIL_ZONE_BEGIN(entered, name)                                             \
    do {                                                                                  \
        static LumoZoneSite lumo_zone_site_;                                              \
        (entered) = lumo_proflux_detail != nullptr && lumo_proflux != nullptr;            \
        if (entered) lumo_zone_enter(&lumo_zone_site_, __FILE__, __LINE__, name);         \
    } while (0)
#define LUMO_DETAIL_ZONE_END(entered)                                  \
    do {                                                               \
        if ((entered) && lumo_proflux) lumo_zone_leave(__FILE__, __LINE__); \
    } while (0)

void lumo_profiler_alloc_event(const void *block, size_t size, const char *file, int32_t line,
                               const char *category);
void lumo_profiler_free_event(const void *block, const char *file, int32_t line);
void lumo_profiler_plot(LumoZoneSite *site, double value, const char *name);
// A profiler handle for a dynamic zone argument (slot 5), null without a profiler.
void *lumo_profiler_dynamic_string(const char *text);
#define LUMO_PROFILER_PLOT(name, value)                          \
    do {                                                         \
        static LumoZoneSite lumo_plot_site_;                     \
        if (lumo_proflux_detail) lumo_profiler_plot(&lumo_plot_site_, (value), name); \
    } while (0)
// A profiler message (slot 41, detailed profiler only) with a printf-style format.
#define LUMO_PROFILER_MESSAGE(flags, ...)                                                        \
    do {                                                                                         \
        static uint64_t lumo_message_cache_;                                                     \
        const ProfluxApi *lumo_message_api_ = lumo_proflux_detail;                               \
        if (lumo_message_api_)                                                                   \
            ((ProfluxMessage)lumo_message_api_->slots[41])(lumo_message_api_, 0, (flags),        \
                                                           &lumo_message_cache_, __VA_ARGS__);   \
    } while (0)

// Debugging connection of a player: forgets the table (the tool went away on its own).
void lumo_viewscope_detached(Lumo *player);
// Polls the connection once per tick: a dead connection is detached; every waiting message is handled.
void lumo_poll_viewscope(Lumo *player);
// The body of LumoUseViewscope, for a player its caller holds: detaches the current table, attaches hooks.
void lumo_use_viewscope(Lumo *player, ViewscopeHooks *hooks);
// Message kinds of the connection (the first byte of a message).
enum {
    LUMO_VIEWSCOPE_PAUSE = 2,
    LUMO_VIEWSCOPE_RESUME = 3,
    LUMO_VIEWSCOPE_SEND_FRAME = 4,
    LUMO_VIEWSCOPE_OPTION = 5
};

// Platform texture metadata of a converted file: a count, then the entries (12 bytes each, the last
// 16-bit field the character id) that follow this 16-byte head.
typedef struct LumoTextureMetadata {
    uint16_t count;
    uint16_t reserved[3];
    const uint8_t *entries;
} LumoTextureMetadata;
static_assert(sizeof(LumoTextureMetadata) == 16, "texture metadata head is 16 bytes");
enum { LUMO_TEXTURE_METADATA_ENTRY_SIZE = 12 };

#endif
