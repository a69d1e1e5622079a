// Event constructors: the host fills a LumoEvent with these before LumoPlayerDispatchEventRS. They are the
// one place where key codes are filtered and where the words an event does not use are cleared.
#include "lumo_base.h"

LUMO_STATIC_ASSERT(offsetof(LumoEvent, type) == 0, LumoEvent_type);
LUMO_STATIC_ASSERT(offsetof(LumoEvent, flags) == 4, LumoEvent_flags);
LUMO_STATIC_ASSERT(offsetof(LumoEvent, x) == 8, LumoEvent_x);
LUMO_STATIC_ASSERT(offsetof(LumoEvent, y) == 12, LumoEvent_y);
LUMO_STATIC_ASSERT(offsetof(LumoEvent, code) == 16, LumoEvent_code);
LUMO_STATIC_ASSERT(offsetof(LumoEvent, extra) == 20, LumoEvent_extra);

// Accepted virtual-key codes, one bit each: 8, 9, 13, 15-18, 20, 21, 27, 32-40, 45, 46, 48-57, 65-90,
// 96-126, 186-192, 219-222.
static const uint32_t k_accepted_keys[8] = {
    0x0837A300u,  // 8, 9, 13, 15-18, 20, 21, 27
    0x03FF61FFu,  // 32-40, 45, 46, 48-57
    0x07FFFFFEu,  // 65-90
    0x7FFFFFFFu,  // 96-126
    0x00000000u,
    0xFC000000u,  // 186-191
    0x78000001u,  // 192, 219-222
    0x00000000u,
};

static bool key_accepted(int32_t code) {
    if (code < 0 || code > 255) return false;
    return (k_accepted_keys[code >> 5] >> (code & 31)) & 1u;
}

static void set_event(LumoEvent *event, uint32_t type, int32_t x, int32_t y, int32_t code, int32_t extra) {
    event->type = type;
    event->flags = 0;
    event->x = x;
    event->y = y;
    event->code = code;
    event->extra = extra;
}

LUMO_EXPORT void LumoMakeEventNone(LumoEvent *event) {
    if (event) set_event(event, LUMO_EVENT_NONE, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventMouseMove(LumoEvent *event, int32_t x, int32_t y) {
    if (event) set_event(event, LUMO_EVENT_MOUSE_MOVE, x, y, 0, 0);
}

// Buttons (1-6) and activation (12, 13) share this body; the dispatcher supplies the position.
LUMO_EXPORT void LumoMakeEventMouseButton(LumoEvent *event, int32_t type) {
    if (event) set_event(event, (uint32_t)type, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventActivate(LumoEvent *event, int32_t type) { LumoMakeEventMouseButton(event, type); }

LUMO_EXPORT void LumoMakeEventMouseWheel(LumoEvent *event, int16_t delta) {
    if (event) set_event(event, LUMO_EVENT_MOUSE_WHEEL, 0, 0, (int32_t)delta, 0);
}

LUMO_EXPORT void LumoMakeEventKey(LumoEvent *event, int32_t type, int32_t key_code, int32_t location) {
    if (!event) return;
    if (key_accepted(key_code))
        set_event(event, (uint32_t)type, 0, 0, key_code, location);
    else
        set_event(event, LUMO_EVENT_NONE, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventChar(LumoEvent *event, int32_t character) {
    if (!event) return;
    if (character >= 32)
        set_event(event, LUMO_EVENT_CHAR, 0, 0, character, 0);
    else
        set_event(event, LUMO_EVENT_NONE, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventResize(LumoEvent *event) {
    if (event) set_event(event, LUMO_EVENT_RESIZE, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventMouseLeave(LumoEvent *event) {
    if (event) set_event(event, LUMO_EVENT_MOUSE_LEAVE, 0, 0, 0, 0);
}

LUMO_EXPORT void LumoMakeEventFocusLost(LumoEvent *event) {
    if (event) set_event(event, LUMO_EVENT_FOCUS_LOST, 0, 0, 0, 0);
}

// Gaining the focus needs no record of its own: whatever the record holds stays.
LUMO_EXPORT void LumoMakeEventFocusGained(LumoEvent *event) { (void)event; }
