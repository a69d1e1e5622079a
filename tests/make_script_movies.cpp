// Writes the script movies of the lumo-play exit-status tests, each a document class over MovieClip:
//   startup_throws.swf: the constructor throws an Error, so the start-up fails;
//   frame_loops.swf: a ScriptLimits tag of 1 second, and a frame script on frame 2 that loops for ever,
//     so the first tick after start-up is stopped and the player with it.
// Usage: lumo-make-script-movies DIRECTORY
#include <cstdio>
#include <string>

#include "abc_writer.h"
#include "swf_writer.h"

using namespace abc;

namespace {

bool write_file(const std::string &path, const swfw::Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "lumo-make-script-movies: cannot write %s\n", path.c_str());
    return ok;
}

// A movie of three frames whose document class runs the constructor code given after its super call,
// with the methods given as traits; a ScriptLimits tag when seconds is not 0.
swfw::Bytes document_movie(Block &b, const Code &after_super, const std::vector<Trait> &traits, uint16_t seconds) {
    Code ctor;
    ctor.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_0).op(op::constructsuper, 0);
    ctor.raw(after_super.bytes()).op(op::returnvoid);
    Instance main;
    main.name = b.public_qname("Main");
    main.super_name = b.package_qname("flash.display", "MovieClip");
    main.iinit = b.method_with_body(ctor, 6, 1, 0, 1);
    main.traits = traits;
    b.script_class(main);
    swfw::Movie m;
    m.add(swfw::file_attributes());
    if (seconds != 0) m.add(swfw::script_limits(1000, seconds));
    m.add(swfw::do_abc(b.bytes())).add(swfw::symbol_class({{0, "Main"}}));
    m.add(swfw::show_frame()).add(swfw::show_frame()).add(swfw::show_frame());
    return m.bytes();
}

swfw::Bytes startup_throws() {
    Block b;
    Code code;
    code.op(op::findpropstrict, b.public_qname("Error")).op(op::pushstring, b.string("no start"))
        .op(op::constructprop, b.public_qname("Error"), 1).op(op::throw_);
    return document_movie(b, code, {}, 0);
}

swfw::Bytes frame_loops() {
    Block b;
    uint32_t frame2 = b.public_qname("frame2");
    Code loop;
    loop.op(op::getlocal_0).op(op::pushscope).label("top").op(op::label).branch(op::jump, "top");
    Code code;
    code.op(op::getlocal_0).op(op::pushbyte, 1).op(op::getlocal_0).op(op::getproperty, frame2)
        .op(op::callpropvoid, b.public_qname("addFrameScript"), 2);
    return document_movie(b, code, {Trait::method(frame2, b.method_with_body(loop, 1, 1, 0, 1))}, 1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumo-make-script-movies DIRECTORY\n");
        return 1;
    }
    std::string dir = argv[1];
    bool ok = write_file(dir + "/startup_throws.swf", startup_throws());
    ok = write_file(dir + "/frame_loops.swf", frame_loops()) && ok;
    return ok ? 0 : 1;
}
