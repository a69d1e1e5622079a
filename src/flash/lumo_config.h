// Process-wide switches set by the host, the random generators and the small settings of start-up.
#ifndef LUMO_CONFIG_H
#define LUMO_CONFIG_H

#include "lumo_base.h"

enum { LUMO_CONFIG_BOOL_COUNT = 5 };

extern uint32_t lumo_config_bool[LUMO_CONFIG_BOOL_COUNT];

// Versioned behaviours (ids 128..135): the stored value or flag of each.
extern uint32_t lumo_behavior_timeline;        // 128: the version; older behaviour when it equals 1
extern uint32_t lumo_behavior_text_layout;     // 129: the version; older behaviour below 4
extern uint32_t lumo_behavior_draw;            // 130: version > 5
extern uint32_t lumo_behavior_caret_scroll;    // 131: version > 7
extern uint32_t lumo_behavior_text_effects;    // 132: version > 9
extern uint32_t lumo_behavior_paragraphs;      // 133: version > 11
extern uint32_t lumo_behavior_autosize;        // 134: version > 13
extern uint32_t lumo_behavior_event_dispatch;  // 135: version > 15

extern uint32_t lumo_force_bitmap_smoothing;
// Seconds one script run may take when the movie's ScriptLimits names none (15), and the most that a
// movie may ask for (60); tests and fuzzers lower both.
extern uint32_t lumo_script_time_limit;
extern uint32_t lumo_script_time_limit_max;
extern uint32_t lumo_fast_text_filter_effects;
extern void *lumo_font_calc_buffer;
extern int32_t lumo_font_calc_chars;           // characters the calculation buffer serves (default 2000)
extern float lumo_text_cursor_width;

enum { LUMO_FONT_CALC_DEFAULT_CHARS = 2000, LUMO_FONT_CALC_BYTES_PER_CHAR = 24 };
enum { LUMO_SCRIPT_TIME_LIMIT_DEFAULT = 15, LUMO_SCRIPT_TIME_LIMIT_MAX = 60 };

// Process-wide xorshift128 generator (unlocked) and the per-player generator.
uint32_t lumo_random(void);
uint32_t lumo_player_random(Lumo *player);

// Hooks of the consistency checker; they accept their arguments and do nothing.
void lumo_sync_check_end(void);
void lumo_sync_check_todisk(void *context, uint64_t value);
void lumo_sync_check_fromdisk(void *context, uint64_t value);

#endif
