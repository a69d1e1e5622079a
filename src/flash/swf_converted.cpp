// The converted-file reader. This build reads SWF files only: a converted file is refused as a load error.
#include "lumo_report.h"
#include "swf_player.h"

int32_t lumo_create_from_converted(Lumo *record, const void *data, size_t size, LumoPlayerConfig *config,
                                   int32_t in_place) {
    (void)data, (void)size, (void)config, (void)in_place;
    lumo_report(record, LUMO_ERROR_LOAD, "creating from .lumo: converted files cannot be read by this build");
    return 0;
}
