// ABC assembler for tests (see abc_writer.h).
#include "abc_writer.h"

#include <cstring>
#include <stdexcept>

namespace abc {

// ---- primitive writers ----

void put_u8(Bytes &out, uint8_t v) { out.push_back(v); }

// Low byte first, whatever the byte order of the host.
void put_u16(Bytes &out, uint16_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes AC
// 02. The do loop makes 0 one byte. All 32 bits are kept, so large values take five bytes.
void put_u30(Bytes &out, uint32_t v) {
    do {
        uint8_t byte = v & 0x7F;
        v >>= 7;
        if (v != 0) byte |= 0x80;
        out.push_back(byte);
    } while (v != 0);
}

size_t u30_size(uint32_t v) {
    Bytes b;
    put_u30(b, v);
    return b.size();
}

// Keeps the low three bytes in two's complement, so -2 becomes FE FF FF; bits above the 24th are
// dropped.
void put_s24(Bytes &out, int32_t v) {
    uint32_t u = (uint32_t)v;
    out.push_back((uint8_t)u);
    out.push_back((uint8_t)(u >> 8));
    out.push_back((uint8_t)(u >> 16));
}

void put_d64(Bytes &out, double v) {
    // Copying the bits keeps the exact pattern, including NaN payloads and the sign of zero.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; i++) out.push_back((uint8_t)(bits >> (8 * i)));
}

// ---- code ----

namespace {

enum Form { NONE, U8, U30, U30_U30 };

// Operand layout by opcode. Opcodes with a layout of their own, such as branches, lookupswitch and
// debug, have separate methods and fall under NONE here.
Form form_of(uint8_t opcode) {
    switch (opcode) {
    case op::pushbyte:
    case op::getscopeobject:
        return U8;
    case op::callsuper: case op::callproperty: case op::constructprop: case op::callproplex:
    case op::callsupervoid: case op::callpropvoid: case op::callmethod: case op::callstatic:
    case op::callsuperid: case op::callinterface:
        return U30_U30;
    case op::getsuper: case op::setsuper: case op::dxns: case op::kill: case op::pushshort:
    case op::pushstring: case op::pushint: case op::pushuint: case op::pushdouble: case op::pushnamespace:
    case op::newfunction: case op::call: case op::construct: case op::constructsuper: case op::applytype:
    case op::newobject: case op::newarray: case op::newclass: case op::getdescendants: case op::newcatch:
    case op::findpropstrict: case op::findproperty: case op::finddef: case op::getlex: case op::setproperty:
    case op::getlocal: case op::setlocal: case op::getproperty: case op::initproperty:
    case op::deleteproperty: case op::getslot: case op::setslot: case op::getglobalslot:
    case op::setglobalslot: case op::coerce: case op::astype: case op::istype: case op::inclocal:
    case op::declocal: case op::inclocal_i: case op::declocal_i: case op::debugline: case op::debugfile:
    case op::bkptline:
        return U30;
    case op::hasnext2:
        return U30_U30;
    default:
        return NONE;
    }
}

// Writes one value; a two-operand instruction calls this twice. Every form but U8, NONE included,
// is written as a u30, so an unlisted opcode can still be given operands.
void put_operand(Bytes &out, Form form, uint32_t v) {
    if (form == U8) put_u8(out, (uint8_t)v);
    else put_u30(out, v);
}

}  // namespace

// Writes no operand even if the opcode takes one; u8, u30, s24 or raw can then supply it by hand.
Code &Code::op(uint8_t opcode) {
    code_.push_back(opcode);
    return *this;
}

Code &Code::op(uint8_t opcode, uint32_t a) {
    code_.push_back(opcode);
    put_operand(code_, form_of(opcode), a);
    return *this;
}

Code &Code::op(uint8_t opcode, uint32_t a, uint32_t b) {
    code_.push_back(opcode);
    Form form = form_of(opcode);
    // Both operands share the one form: callproperty with 3 and 200 gives 03 C8 01 after the
    // opcode.
    put_operand(code_, form, a);
    put_operand(code_, form, b);
    return *this;
}

// Its operands mix single bytes and u30s, which no Form describes.
Code &Code::debug(uint8_t type, uint32_t name, uint8_t reg, uint32_t extra) {
    code_.push_back(op::debug);
    put_u8(code_, type);
    put_u30(code_, name);
    put_u8(code_, reg);
    put_u30(code_, extra);
    return *this;
}

Code &Code::branch(uint8_t opcode, const std::string &target, int32_t adjust) {
    code_.push_back(opcode);
    // The distance counts from the end of the three-byte operand. With the opcode at offset 0 the
    // base is 4, so a label at 10 gives 6. The zero written next holds the place until bytes()
    // knows the labels; adjust shifts the target, for instance into the middle of an instruction.
    fixups_.push_back({code_.size(), code_.size() + 3, target, adjust});
    put_s24(code_, 0);
    return *this;
}

Code &Code::lookupswitch(const std::string &default_target, const std::vector<std::string> &cases,
                         std::optional<uint32_t> count) {
    // Unlike a branch, every distance of a switch counts from its opcode, so the position is taken
    // before the opcode is written.
    size_t base = code_.size();
    code_.push_back(op::lookupswitch);
    fixups_.push_back({code_.size(), base, default_target, 0});
    put_s24(code_, 0);
    // The format stores the number of cases minus one: three cases write 2. A given count replaces
    // that number without changing the entries that follow. The empty test keeps size() - 1 from
    // wrapping.
    put_u30(code_, count ? *count : (uint32_t)(cases.empty() ? 0 : cases.size() - 1));
    for (const std::string &c : cases) {
        fixups_.push_back({code_.size(), base, c, 0});
        put_s24(code_, 0);
    }
    return *this;
}

Code &Code::u8(uint8_t v) {
    put_u8(code_, v);
    return *this;
}

Code &Code::u30(uint32_t v) {
    put_u30(code_, v);
    return *this;
}

Code &Code::s24(int32_t v) {
    put_s24(code_, v);
    return *this;
}

// Appended bytes get no fixups, but labels set afterwards count them, as a label is the current
// code size.
Code &Code::raw(const Bytes &b) {
    code_.insert(code_.end(), b.begin(), b.end());
    return *this;
}

Code &Code::label(const std::string &name) {
    // A label may be set after the branches that use it, since targets are looked up in bytes().
    // Setting a name again moves it.
    labels_[name] = (uint32_t)code_.size();
    return *this;
}

uint32_t Code::offset(const std::string &name) const {
    // A name such as "@12" is a plain byte offset and needs no label; it is not checked against
    // the code size.
    if (!name.empty() && name[0] == '@') return (uint32_t)std::stoul(name.substr(1));
    auto it = labels_.find(name);
    if (it == labels_.end()) throw std::invalid_argument("unknown label " + name);
    return it->second;
}

Bytes Code::bytes() const {
    // Patches a copy, so the code can be extended and assembled again. An unknown label throws
    // here and not where the branch was added.
    Bytes out = code_;
    for (const Fixup &f : fixups_) {
        int64_t distance = (int64_t)offset(f.target) + f.adjust - (int64_t)f.base;
        Bytes s;
        put_s24(s, (int32_t)distance);
        // Overwrites exactly the three placeholder bytes, which leaves all other offsets valid.
        std::memcpy(&out[f.at], s.data(), 3);
    }
    return out;
}

// ---- traits ----

Trait Trait::slot(uint32_t name, uint32_t type, uint32_t id, uint32_t value_index, uint8_t value_kind) {
    Trait t;
    t.name = name;
    t.kind = TraitSlot;
    t.id = id;
    // index has two uses: the type's multiname for slots and constants, the method or class index
    // for the other kinds.
    t.index = type;
    t.value_index = value_index;
    t.value_kind = value_kind;
    return t;
}

Trait Trait::constant(uint32_t name, uint32_t type, uint32_t id, uint32_t value_index, uint8_t value_kind) {
    // A constant has the layout of a slot, so only the kind differs.
    Trait t = slot(name, type, id, value_index, value_kind);
    t.kind = TraitConst;
    return t;
}

// id is the dispatch id for methods, getters and setters, and the slot id for classes and
// functions.
static Trait method_like(uint8_t kind, uint32_t name, uint32_t index, uint32_t id, uint8_t attributes) {
    Trait t;
    t.name = name;
    t.kind = kind;
    t.index = index;
    t.id = id;
    t.attributes = attributes;
    return t;
}

Trait Trait::method(uint32_t name, uint32_t m, uint32_t disp_id, uint8_t attributes) {
    return method_like(TraitMethod, name, m, disp_id, attributes);
}
Trait Trait::getter(uint32_t name, uint32_t m, uint32_t disp_id, uint8_t attributes) {
    return method_like(TraitGetter, name, m, disp_id, attributes);
}
Trait Trait::setter(uint32_t name, uint32_t m, uint32_t disp_id, uint8_t attributes) {
    return method_like(TraitSetter, name, m, disp_id, attributes);
}
Trait Trait::klass(uint32_t name, uint32_t class_index, uint32_t slot_id) {
    return method_like(TraitClass, name, class_index, slot_id, 0);
}
Trait Trait::function(uint32_t name, uint32_t m, uint32_t slot_id) {
    return method_like(TraitFunction, name, m, slot_id, 0);
}

void write_trait(Bytes &out, const Trait &t) {
    put_u30(out, t.name);
    // Attributes go in the high four bits and the kind in the low four: attributes 2 with kind 1
    // give 0x21.
    put_u8(out, (uint8_t)((t.attributes << 4) | (t.kind & 0x0F)));
    switch (t.kind & 0x0F) {
    case TraitSlot:
    case TraitConst:
        put_u30(out, t.id);
        put_u30(out, t.index);
        put_u30(out, t.value_index);
        // The kind byte exists only for a nonzero value index; writing it for index 0 would shift
        // everything after it.
        if (t.value_index != 0) put_u8(out, t.value_kind);
        break;
    default:  // method, getter, setter, class, function (and unknown kinds, written the same way)
        put_u30(out, t.id);
        put_u30(out, t.index);
        break;
    }
    // Without the attribute bit a reader expects no list, so any metadata in the trait is left
    // out.
    if (t.attributes & AttrMetadata) {
        put_u30(out, (uint32_t)t.metadata.size());
        for (uint32_t m : t.metadata) put_u30(out, m);
    }
}

static void write_traits(Bytes &out, const std::vector<Trait> &traits) {
    put_u30(out, (uint32_t)traits.size());
    for (const Trait &t : traits) write_trait(out, t);
}

// ---- pools ----

uint32_t Block::int_(int32_t v) {
    // Equal values share one entry. Indices start at 1, because entry 0 of a pool is implicit: the
    // first value stored returns 1.
    for (size_t i = 0; i < ints.size(); i++)
        if (ints[i] == v) return (uint32_t)i + 1;
    ints.push_back(v);
    return (uint32_t)ints.size();
}

uint32_t Block::uint_(uint32_t v) {
    for (size_t i = 0; i < uints.size(); i++)
        if (uints[i] == v) return (uint32_t)i + 1;
    uints.push_back(v);
    return (uint32_t)uints.size();
}

uint32_t Block::double_(double v) {
    // Compares bits, not values: 0.0 and -0.0 get separate entries, and a NaN finds its own bit
    // pattern again, which == would not.
    for (size_t i = 0; i < doubles.size(); i++)
        if (std::memcmp(&doubles[i], &v, 8) == 0) return (uint32_t)i + 1;
    doubles.push_back(v);
    return (uint32_t)doubles.size();
}

uint32_t Block::string(const std::string &s) {
    for (size_t i = 0; i < strings.size(); i++)
        if (strings[i] == s) return (uint32_t)i + 1;
    strings.push_back(s);
    return (uint32_t)strings.size();
}

uint32_t Block::ns(uint8_t kind, const std::string &uri) {
    uint32_t name = string(uri);
    // Each private namespace is distinct even under the same name, so this kind gets a new entry
    // on every call.
    if (kind != NsPrivate)
        for (size_t i = 0; i < namespaces.size(); i++)
            if (namespaces[i].kind == kind && namespaces[i].name == name) return (uint32_t)i + 1;
    namespaces.push_back({kind, name});
    return (uint32_t)namespaces.size();
}

uint32_t Block::ns_set(const std::vector<uint32_t> &set) {
    // Sets are not shared: equal sets get separate indices.
    ns_sets.push_back(set);
    return (uint32_t)ns_sets.size();
}

uint32_t Block::multiname(const Multiname &m) {
    // Appends without a search, so a test can hold duplicates; qname is the method that reuses
    // entries.
    multinames.push_back(m);
    return (uint32_t)multinames.size();
}

uint32_t Block::qname(uint32_t ns_index, const std::string &name, uint8_t kind) {
    uint32_t n = string(name);
    for (size_t i = 0; i < multinames.size(); i++) {
        const Multiname &m = multinames[i];
        // The kind is part of the match, so a QName and a QNameA of the same name stay apart.
        if (m.kind == kind && m.ns == ns_index && m.name == n) return (uint32_t)i + 1;
    }
    Multiname m;
    m.kind = kind;
    m.ns = ns_index;
    m.name = n;
    return multiname(m);
}

uint32_t Block::public_qname(const std::string &name) { return qname(ns(NsPackage, ""), name); }

uint32_t Block::package_qname(const std::string &package, const std::string &name) {
    return qname(ns(NsPackage, package), name);
}

uint32_t Block::multiname_of(const std::string &name, uint32_t set, uint8_t kind) {
    Multiname m;
    m.kind = kind;
    // The L kinds take their name from the stack at run time, so no string is added to the pool
    // for them.
    m.name = kind == MnMultinameL || kind == MnMultinameLA ? 0 : string(name);
    m.set = set;
    return multiname(m);
}

uint32_t Block::type_name(uint32_t base, const std::vector<uint32_t> &params) {
    Multiname m;
    m.kind = MnTypeName;
    m.base = base;
    m.params = params;
    return multiname(m);
}

// ---- sections ----

uint32_t Block::method(const MethodInfo &m) {
    // The index starts at 0, unlike those of the pools, as this table has no implicit entry. The
    // same holds for metadata, classes, scripts and bodies.
    methods.push_back(m);
    return (uint32_t)methods.size() - 1;
}

uint32_t Block::add_metadata(const Metadata &m) {
    metadata.push_back(m);
    return (uint32_t)metadata.size() - 1;
}

uint32_t Block::klass(const Instance &instance, const ClassInfo &info) {
    // Instances and classes are parallel lists, and entry i of both describes class i, so they
    // must grow together.
    instances.push_back(instance);
    classes.push_back(info);
    return (uint32_t)instances.size() - 1;
}

uint32_t Block::script(uint32_t init, const std::vector<Trait> &traits) {
    scripts.push_back({init, traits});
    return (uint32_t)scripts.size() - 1;
}

uint32_t Block::body(uint32_t m, const Code &code, uint32_t max_stack, uint32_t local_count,
                     uint32_t init_scope, uint32_t max_scope, const std::vector<Exception> &exceptions,
                     const std::vector<Trait> &traits) {
    Body b;
    b.method = m;
    // The code is stored unassembled, with its labels, because the exception ranges are also
    // resolved by label when the block is written.
    b.code = code;
    b.max_stack = max_stack;
    b.local_count = local_count;
    b.init_scope = init_scope;
    b.max_scope = max_scope;
    b.exceptions = exceptions;
    b.traits = traits;
    bodies.push_back(b);
    return (uint32_t)bodies.size() - 1;
}

uint32_t Block::method_with_body(const Code &code, uint32_t max_stack, uint32_t local_count,
                                 uint32_t init_scope, uint32_t max_scope) {
    // The method has the default signature; the returned index is that of the method, not of the
    // body.
    uint32_t m = method(MethodInfo{});
    body(m, code, max_stack, local_count, init_scope, max_scope);
    return m;
}

// Adds a class with an empty static initializer and a script that creates it. The caller sets the
// instance's name, superclass and iinit beforehand.
uint32_t Block::script_class(const Instance &instance) {
    Code nothing;
    nothing.op(op::returnvoid);
    uint32_t cls = klass(instance, {method_with_body(nothing, 0, 1, 0, 0), {}});
    Code init;
    // The script's global object is pushed first so that it lies under the class that newclass
    // makes from the superclass; initproperty then stores the class on that object. The superclass
    // must be resolvable when this script runs.
    init.op(op::getlocal_0).op(op::pushscope).op(op::getscopeobject, 0).op(op::getlex, instance.super_name)
        .op(op::newclass, cls).op(op::initproperty, instance.name).op(op::returnvoid);
    // The class trait declares the property that the code above initializes, under the same name.
    script(method_with_body(init, 3, 1, 0, 1), {Trait::klass(instance.name, cls)});
    return cls;
}

// ---- the block's bytes ----

static void put_count(Bytes &out, const std::optional<uint32_t> &given, size_t entries) {
    // A pool's count includes its implicit entry 0; an empty pool is written as 0.
    put_u30(out, given ? *given : (entries == 0 ? 0 : (uint32_t)entries + 1));
}

// The kind decides which fields follow, and a reader finds its place only if they match. The kinds
// that take both namespace and name at run time write nothing more.
static void write_multiname(Bytes &out, const Multiname &m) {
    put_u8(out, m.kind);
    switch (m.kind) {
    case MnQName:
    case MnQNameA:
        put_u30(out, m.ns);
        put_u30(out, m.name);
        break;
    case MnRTQName:
    case MnRTQNameA:
        put_u30(out, m.name);
        break;
    case MnRTQNameL:
    case MnRTQNameLA:
        break;
    case MnMultiname:
    case MnMultinameA:
        put_u30(out, m.name);
        put_u30(out, m.set);
        break;
    case MnMultinameL:
    case MnMultinameLA:
        put_u30(out, m.set);
        break;
    case MnTypeName:
        put_u30(out, m.base);
        // A given count replaces the real one while the listed parameters are still all written,
        // so the two can disagree.
        put_u30(out, m.param_count ? *m.param_count : (uint32_t)m.params.size());
        for (uint32_t p : m.params) put_u30(out, p);
        break;
    default:  // unknown kinds: the fields of a QName, so that the reader sees something after the kind
        put_u30(out, m.ns);
        put_u30(out, m.name);
        break;
    }
}

static void write_method(Bytes &out, const MethodInfo &m) {
    // The parameter count comes before the return type, the parameter types after it.
    put_u30(out, m.param_count ? *m.param_count : (uint32_t)m.params.size());
    put_u30(out, m.return_type);
    for (uint32_t p : m.params) put_u30(out, p);
    put_u30(out, m.name);
    put_u8(out, m.flags);
    if (m.flags & HasOptional) {
        put_u30(out, m.option_count ? *m.option_count : (uint32_t)m.options.size());
        for (const OptionalValue &o : m.options) {
            put_u30(out, o.index);
            put_u8(out, o.kind);
        }
    }
    // Names have no count of their own: a reader takes one per parameter, so the list must be as
    // long as params.
    if (m.flags & HasParamNames)
        for (uint32_t n : m.param_names) put_u30(out, n);
}

// Writes the sections in the fixed order of the format, which has no section markers or offsets. A
// count given in counts changes just the number written, not the entries, so every later section
// shifts in a reader's view.
Bytes Block::bytes() const {
    Bytes out;
    put_u16(out, minor);
    put_u16(out, major);

    put_count(out, counts.ints, ints.size());
    // The cast keeps the bits, so a negative number takes five bytes: -1 becomes FF FF FF FF 0F.
    for (int32_t v : ints) put_u30(out, (uint32_t)v);
    put_count(out, counts.uints, uints.size());
    for (uint32_t v : uints) put_u30(out, v);
    put_count(out, counts.doubles, doubles.size());
    for (double v : doubles) put_d64(out, v);
    put_count(out, counts.strings, strings.size());
    for (const std::string &s : strings) {
        // The length is in bytes, not characters.
        put_u30(out, (uint32_t)s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    put_count(out, counts.namespaces, namespaces.size());
    for (const Namespace &n : namespaces) {
        put_u8(out, n.kind);
        put_u30(out, n.name);
    }
    put_count(out, counts.ns_sets, ns_sets.size());
    for (const std::vector<uint32_t> &set : ns_sets) {
        put_u30(out, (uint32_t)set.size());
        for (uint32_t n : set) put_u30(out, n);
    }
    put_count(out, counts.multinames, multinames.size());
    for (const Multiname &m : multinames) write_multiname(out, m);

    // From here on the counts are exact, without the extra one for an implicit entry.
    put_u30(out, counts.methods ? *counts.methods : (uint32_t)methods.size());
    for (const MethodInfo &m : methods) write_method(out, m);

    put_u30(out, counts.metadata ? *counts.metadata : (uint32_t)metadata.size());
    for (const Metadata &m : metadata) {
        put_u30(out, m.name);
        put_u30(out, (uint32_t)m.items.size());
        for (const MetadataItem &item : m.items) {
            put_u30(out, item.key);
            put_u30(out, item.value);
        }
    }

    // This one count serves both lists: all instances come first, then all class entries, with no
    // second count between them.
    put_u30(out, counts.classes ? *counts.classes : (uint32_t)instances.size());
    for (const Instance &c : instances) {
        put_u30(out, c.name);
        put_u30(out, c.super_name);
        put_u8(out, c.flags);
        // Present only under its flag, like the optional values of a method.
        if (c.flags & ClassProtectedNs) put_u30(out, c.protected_ns);
        put_u30(out, c.interface_count ? *c.interface_count : (uint32_t)c.interfaces.size());
        for (uint32_t i : c.interfaces) put_u30(out, i);
        put_u30(out, c.iinit);
        write_traits(out, c.traits);
    }
    for (const ClassInfo &c : classes) {
        put_u30(out, c.cinit);
        write_traits(out, c.traits);
    }

    put_u30(out, counts.scripts ? *counts.scripts : (uint32_t)scripts.size());
    for (const Script &s : scripts) {
        put_u30(out, s.init);
        write_traits(out, s.traits);
    }

    put_u30(out, counts.bodies ? *counts.bodies : (uint32_t)bodies.size());
    for (const Body &b : bodies) {
        put_u30(out, b.method);
        put_u30(out, b.max_stack);
        put_u30(out, b.local_count);
        put_u30(out, b.init_scope);
        put_u30(out, b.max_scope);
        // The branches are resolved here, so an unknown label throws while the block is being
        // written. The length below is that of the assembled bytes unless code_length replaces it.
        Bytes code = b.code.bytes();
        put_u30(out, b.code_length ? *b.code_length : (uint32_t)code.size());
        out.insert(out.end(), code.begin(), code.end());
        put_u30(out, (uint32_t)b.exceptions.size());
        for (const Exception &e : b.exceptions) {
            // Range ends and handler are labels or "@" offsets in this body's code; the
            // adjustments can move them off an instruction or past the end.
            put_u30(out, (uint32_t)((int64_t)b.code.offset(e.from) + e.from_adjust));
            put_u30(out, (uint32_t)((int64_t)b.code.offset(e.to) + e.to_adjust));
            put_u30(out, (uint32_t)((int64_t)b.code.offset(e.target) + e.target_adjust));
            put_u30(out, e.type);
            put_u30(out, e.var_name);
        }
        write_traits(out, b.traits);
    }
    return out;
}

Bytes padded_block(size_t size) {
    Block b;
    // A size of 1000 gives a string of 968 characters, with 32 bytes set aside for the rest of the
    // block. Sizes up to 32 get one character, as the unsigned subtraction would otherwise give
    // zero or wrap.
    b.strings.push_back(std::string(size > 32 ? size - 32 : 1, 'x'));
    return b.bytes();
}

}  // namespace abc
