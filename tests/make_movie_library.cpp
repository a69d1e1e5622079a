// lumo-make-movie-library: writes the symbol library that the display script movies are compiled
// against (haxe -swf-lib): the class Clip, a MovieClip linked to a sprite of four frames labelled "two"
// (frame 2) and "four" (frame 4) that shows a 20 x 20 pixel square; the class Block, a Sprite linked to a
// one-frame sprite with a 40 x 40 pixel square. Each class is defined by ABC code of its own whose
// constructor only calls its base's.
//   lumo-make-movie-library out.swf
#include <cstdio>
#include <string>

#include "abc_writer.h"
#include "swf_writer.h"

using namespace swfw;

namespace {

// A linkage class over a base of flash.display: the script's initialiser pushes the base chain as scopes
// and defines the class.
void define_class(abc::Block &b, const std::string &name, const std::string &base) {
    using namespace abc;
    const char *chain[] = {"EventDispatcher", "DisplayObject", "InteractiveObject", "DisplayObjectContainer",
                           "Sprite", "MovieClip"};
    uint32_t object = b.public_qname("Object");
    uint32_t self = b.public_qname(name);
    uint32_t base_name = b.package_qname("flash.display", base);
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    Instance i;
    i.name = self;
    i.super_name = base_name;
    i.iinit = b.method_with_body(ctor, 1, 1, 0, 1);
    Code ret;
    ret.op(op::returnvoid);
    uint32_t cls = b.klass(i, {b.method_with_body(ret, 0, 1, 0, 0), {}});
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getscopeobject, 0).op(op::getlex, object).op(op::pushscope);
    uint32_t scopes = 1;
    for (const char *c : chain) {
        uint32_t q = b.package_qname(std::string("flash.") + (std::string(c) == "EventDispatcher" ? "events" : "display"), c);
        init.op(op::getlex, q);
        if (c == base) {
            init.op(op::dup).op(op::pushscope).op(op::newclass, cls);
            scopes++;
            break;
        }
        init.op(op::pushscope);
        scopes++;
    }
    for (uint32_t s = 0; s < scopes; s++) init.op(op::popscope);
    init.op(op::initproperty, self).op(op::returnvoid);
    b.script(b.method_with_body(init, 4, 1, 0, scopes + 2), {Trait::klass(self, cls)});
}

Tag square_shape(uint16_t id, int pixels) {
    Shape shape;
    shape.fills = {Fill::solid(Color(200, 40, 40))};
    shape.rectangle(0, 0, pixels * 20, pixels * 20, 1);
    return DefineShape(1, id, Rect::twips(0, 0, pixels * 20, pixels * 20), shape).tag();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumo-make-movie-library out.swf\n");
        return 1;
    }
    Movie m;
    m.add(file_attributes());
    m.add(square_shape(1, 20)).add(square_shape(2, 40));
    PlaceObject2 small;
    small.depth = 1;
    small.id = 1;
    DefineSprite clip(10);
    clip.add(small.tag()).add(show_frame()).add(frame_label("two")).add(show_frame()).add(show_frame());
    clip.add(frame_label("four")).add(show_frame());
    m.add(clip.tag());
    PlaceObject2 large;
    large.depth = 1;
    large.id = 2;
    DefineSprite block(11);
    block.add(large.tag()).add(show_frame());
    m.add(block.tag());
    abc::Block code;
    define_class(code, "Clip", "MovieClip");
    abc::Block sprite_code;
    define_class(sprite_code, "Block", "Sprite");
    m.add(do_abc(code.bytes())).add(do_abc(sprite_code.bytes()));
    m.add(symbol_class({{10, "Clip"}, {11, "Block"}}));
    m.add(show_frame());
    Bytes bytes = m.bytes();
    FILE *f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "lumo-make-movie-library: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    return 0;
}
