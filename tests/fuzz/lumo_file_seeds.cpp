// Writes the seed corpus of the converted-file harness: every movie family as a converted file in the
// file's variants (copied or in place, the other byte order, the other packing, split programs, with
// texture metadata), a library and a player importing from it, then cut files and files with damaged
// records. Run by hand when the format changes:
//   build/<dir>/tests/lumo_file_seeds tests/fuzz/corpus/lumo_file
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lumo.h"
#include "lumo_file_writer.h"
#include "lumo_player.h"
#include "movie_families.h"
#include "swf_shape.h"
#include "swf_timeline.h"

using namespace movie_families;
using lumofile::Bytes;

static void save(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    LumoInit(nullptr);
    const char *names[] = {"shapes", "bitmaps", "fonts", "buttons", "timeline", "linkage"};
    int n = 0;
    for (const Family &family : kFamilies) {
        std::string name = names[n++];
        Bytes swf = movie_with(family.tags()).bytes();
        lumofile::WriteOptions plain;
        save(dir, name, lumofile::convert_swf(swf, plain));
        lumofile::WriteOptions foreign;
        foreign.foreign_byte_order = true;
        foreign.foreign_packing = true;
        foreign.program_limit = 2000;
        lumofile::TextureMetadataEntry entry;
        entry.character_id = 1;
        foreign.texture_metadata = {{entry, entry}};
        Bytes file = lumofile::convert_swf(swf, foreign);
        save(dir, name + "_foreign", file);
        save(dir, name + "_cut", Bytes(file.begin(), file.begin() + (long)(file.size() / 2)));
    }
    // A damaged record: a fill index beyond its run's fills.
    Bytes shapes = movie_with(shape_tags()).bytes();
    save(dir, "damaged_fill_index", lumofile::convert_swf(shapes, lumofile::WriteOptions(), [](Lumo *r) {
             ShapeDef *shape = (ShapeDef *)(void *)r->dictionary[11];
             shape->info.outlines[0].vertices[1].fill1 = 40;
         }));
    save(dir, "damaged_shared_outlines", lumofile::convert_swf(shapes, lumofile::WriteOptions(), [](Lumo *r) {
             ((ShapeDef *)(void *)r->dictionary[12])->info.outlines = ((ShapeDef *)(void *)r->dictionary[11])->info.outlines;
         }));
    // A start sound whose start time no voice can start at.
    Bytes timeline = movie_with(timeline_tags()).bytes();
    save(dir, "start_time_far_below_zero", lumofile::convert_swf(timeline, lumofile::WriteOptions(), [](Lumo *r) {
             for (FrameCommand *c = r->root_timeline.head; c != nullptr; c = c->next)
                 if (c->type == LUMO_COMMAND_START_SOUND) ((SoundCommand *)c)->info.start_time = -1e30f;
         }));
    LumoShutdown();
    return 0;
}
