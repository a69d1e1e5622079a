// ABC assembler for tests: constant pools of every kind, method infos with optional and rest parameters,
// metadata, traits of every kind, instances, classes, scripts and method bodies whose code is written as
// instructions with symbolic branch labels and lookupswitch tables, with exception tables; the block's
// bytes wrap into DoABC and DoABC2 tags through the SWF writer (swfw::do_abc, swfw::do_abc2).
//
// It writes what it is told: indices are not checked against the pools, so a test can point past a pool;
// every section count can be overridden (written in place of the real count, with the real entries
// following); instructions accept any operand values; branch labels take an adjustment so that a branch
// can land inside an instruction; "@N" names the absolute code offset N. Cutting a block at any byte is
// done on the bytes (swfw::cut).
//
// Example: a script whose initialiser returns at once.
//
//     abc::Block b;
//     uint32_t init = b.method({});
//     abc::Code code;
//     code.op(abc::op::getlocal_0).op(abc::op::pushscope).op(abc::op::returnvoid);
//     b.body(init, code, 1, 1, 0, 1);          // max stack, locals, initial and max scope depth
//     b.script(init, {});
//     Bytes block = b.bytes();
#ifndef LUMO_TEST_ABC_WRITER_H
#define LUMO_TEST_ABC_WRITER_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace abc {

using Bytes = std::vector<uint8_t>;

// The ABC opcode numbers the tests name (accepted ones and a few refused ones).
namespace op {
enum : uint8_t {
    bkpt = 0x01, nop = 0x02, throw_ = 0x03, getsuper = 0x04, setsuper = 0x05, dxns = 0x06, dxnslate = 0x07,
    kill = 0x08, label = 0x09, ifnlt = 0x0c, ifnle = 0x0d, ifngt = 0x0e, ifnge = 0x0f, jump = 0x10,
    iftrue = 0x11, iffalse = 0x12, ifeq = 0x13, ifne = 0x14, iflt = 0x15, ifle = 0x16, ifgt = 0x17,
    ifge = 0x18, ifstricteq = 0x19, ifstrictne = 0x1a, lookupswitch = 0x1b, pushwith = 0x1c,
    popscope = 0x1d, nextname = 0x1e, hasnext = 0x1f, pushnull = 0x20, pushundefined = 0x21,
    nextvalue = 0x23, pushbyte = 0x24, pushshort = 0x25, pushtrue = 0x26, pushfalse = 0x27, pushnan = 0x28,
    pop = 0x29, dup = 0x2a, swap = 0x2b, pushstring = 0x2c, pushint = 0x2d, pushuint = 0x2e,
    pushdouble = 0x2f, pushscope = 0x30, pushnamespace = 0x31, hasnext2 = 0x32, li8 = 0x35,
    newfunction = 0x40, call = 0x41, construct = 0x42, callmethod = 0x43, callstatic = 0x44,
    callsuper = 0x45, callproperty = 0x46, returnvoid = 0x47, returnvalue = 0x48, constructsuper = 0x49,
    constructprop = 0x4a, callsuperid = 0x4b, callproplex = 0x4c, callinterface = 0x4d,
    callsupervoid = 0x4e, callpropvoid = 0x4f, sxi1 = 0x50, applytype = 0x53, newobject = 0x55,
    newarray = 0x56, newactivation = 0x57, newclass = 0x58, getdescendants = 0x59, newcatch = 0x5a,
    findpropstrict = 0x5d, findproperty = 0x5e, finddef = 0x5f, getlex = 0x60, setproperty = 0x61,
    getlocal = 0x62, setlocal = 0x63, getglobalscope = 0x64, getscopeobject = 0x65, getproperty = 0x66,
    initproperty = 0x68, deleteproperty = 0x6a, getslot = 0x6c, setslot = 0x6d, getglobalslot = 0x6e,
    setglobalslot = 0x6f, convert_s = 0x70, esc_xelem = 0x71, esc_xattr = 0x72, convert_i = 0x73,
    convert_u = 0x74, convert_d = 0x75, convert_b = 0x76, convert_o = 0x77, checkfilter = 0x78,
    coerce = 0x80, coerce_b = 0x81, coerce_a = 0x82, coerce_i = 0x83, coerce_d = 0x84, coerce_s = 0x85,
    astype = 0x86, astypelate = 0x87, coerce_u = 0x88, coerce_o = 0x89, negate = 0x90, increment = 0x91,
    inclocal = 0x92, decrement = 0x93, declocal = 0x94, typeof_ = 0x95, not_ = 0x96, bitnot = 0x97,
    add = 0xa0, subtract = 0xa1, multiply = 0xa2, divide = 0xa3, modulo = 0xa4, lshift = 0xa5,
    rshift = 0xa6, urshift = 0xa7, bitand_ = 0xa8, bitor_ = 0xa9, bitxor = 0xaa, equals = 0xab,
    strictequals = 0xac, lessthan = 0xad, lessequals = 0xae, greaterthan = 0xaf, greaterequals = 0xb0,
    instanceof = 0xb1, istype = 0xb2, istypelate = 0xb3, in = 0xb4, increment_i = 0xc0, decrement_i = 0xc1,
    inclocal_i = 0xc2, declocal_i = 0xc3, negate_i = 0xc4, add_i = 0xc5, subtract_i = 0xc6,
    multiply_i = 0xc7, getlocal_0 = 0xd0, getlocal_1 = 0xd1, getlocal_2 = 0xd2, getlocal_3 = 0xd3,
    setlocal_0 = 0xd4, setlocal_1 = 0xd5, setlocal_2 = 0xd6, setlocal_3 = 0xd7, debug = 0xef,
    debugline = 0xf0, debugfile = 0xf1, bkptline = 0xf2, timestamp = 0xf3
};
}

// Namespace kinds, multiname kinds, trait kinds and attributes, method, instance and constant flags.
enum NamespaceKind : uint8_t {
    NsPrivate = 0x05, NsNamespace = 0x08, NsPackage = 0x16, NsPackageInternal = 0x17, NsProtected = 0x18,
    NsExplicit = 0x19, NsStaticProtected = 0x1A
};
enum MultinameKind : uint8_t {
    MnQName = 0x07, MnQNameA = 0x0D, MnRTQName = 0x0F, MnRTQNameA = 0x10, MnRTQNameL = 0x11,
    MnRTQNameLA = 0x12, MnMultiname = 0x09, MnMultinameA = 0x0E, MnMultinameL = 0x1B, MnMultinameLA = 0x1C,
    MnTypeName = 0x1D
};
enum TraitKind : uint8_t {
    TraitSlot = 0, TraitMethod = 1, TraitGetter = 2, TraitSetter = 3, TraitClass = 4, TraitFunction = 5,
    TraitConst = 6
};
enum TraitAttribute : uint8_t { AttrFinal = 1, AttrOverride = 2, AttrMetadata = 4 };
enum MethodFlag : uint8_t {
    NeedArguments = 0x01, NeedActivation = 0x02, NeedRest = 0x04, HasOptional = 0x08, SetDxns = 0x40,
    HasParamNames = 0x80
};
enum InstanceFlag : uint8_t { ClassSealed = 0x01, ClassFinal = 0x02, ClassInterface = 0x04, ClassProtectedNs = 0x08 };
enum ConstantKind : uint8_t {
    CkUndefined = 0x00, CkUtf8 = 0x01, CkInt = 0x03, CkUInt = 0x04, CkPrivateNs = 0x05, CkDouble = 0x06,
    CkNamespace = 0x08, CkFalse = 0x0A, CkTrue = 0x0B, CkNull = 0x0C, CkPackageNamespace = 0x16,
    CkPackageInternalNs = 0x17, CkProtectedNamespace = 0x18, CkExplicitNamespace = 0x19,
    CkStaticProtectedNs = 0x1A
};

// ---- primitive writers ----

void put_u8(Bytes &out, uint8_t v);
void put_u16(Bytes &out, uint16_t v);
void put_u30(Bytes &out, uint32_t v);  // the variable-length form, 1 to 5 bytes
void put_s24(Bytes &out, int32_t v);
void put_d64(Bytes &out, double v);
size_t u30_size(uint32_t v);

// ---- method bodies' code ----

// Instructions appended in order. Operands follow each opcode's encoding (u8 for pushbyte and
// getscopeobject, two u30 for the call forms with a multiname or method and a count, u30 for the rest
// that take one); an opcode given more or fewer operands than it takes is written as given.
class Code {
public:
    Code &op(uint8_t opcode);
    Code &op(uint8_t opcode, uint32_t a);
    Code &op(uint8_t opcode, uint32_t a, uint32_t b);
    Code &debug(uint8_t type, uint32_t name, uint8_t reg, uint32_t extra);
    // A branch (jump, iftrue, ifeq...) to a label, with a byte adjustment of its target.
    Code &branch(uint8_t opcode, const std::string &target, int32_t adjust = 0);
    // The default and the case labels; count, when given, is written in place of cases.size() - 1.
    Code &lookupswitch(const std::string &default_target, const std::vector<std::string> &cases,
                       std::optional<uint32_t> count = {});
    // Raw bytes and fields, for malformed code.
    Code &u8(uint8_t v);
    Code &u30(uint32_t v);
    Code &s24(int32_t v);
    Code &raw(const Bytes &b);
    // Marks the current offset with a name.
    Code &label(const std::string &name);

    size_t size() const { return code_.size(); }
    // The offset of a label ("@N" is N itself); std::invalid_argument for an unknown one.
    uint32_t offset(const std::string &name) const;
    Bytes bytes() const;  // with every branch resolved

private:
    struct Fixup {
        size_t at;       // where the s24 goes
        size_t base;     // the offset its distance counts from
        std::string target;
        int32_t adjust;
    };
    Bytes code_;
    std::map<std::string, uint32_t> labels_;
    std::vector<Fixup> fixups_;
};

// ---- block records ----

struct Multiname {
    uint8_t kind = MnQName;
    uint32_t ns = 0;    // QName kinds
    uint32_t name = 0;  // QName, RTQName and Multiname kinds
    uint32_t set = 0;   // Multiname and MultinameL kinds
    uint32_t base = 0;  // TypeName
    std::vector<uint32_t> params;
    std::optional<uint32_t> param_count;  // TypeName: written in place of params.size()
};

struct OptionalValue {
    uint32_t index = 0;
    uint8_t kind = CkUndefined;
};

struct MethodInfo {
    std::vector<uint32_t> params;  // type multinames (0 = any)
    uint32_t return_type = 0;
    uint32_t name = 0;  // string index
    uint8_t flags = 0;
    std::vector<OptionalValue> options;  // written when flags has HasOptional
    std::vector<uint32_t> param_names;   // written when flags has HasParamNames
    std::optional<uint32_t> param_count;   // written in place of params.size()
    std::optional<uint32_t> option_count;  // written in place of options.size()
};

struct MetadataItem {
    uint32_t key = 0, value = 0;
};
struct Metadata {
    uint32_t name = 0;
    std::vector<MetadataItem> items;
};

struct Trait {
    uint32_t name = 0;  // multiname index
    uint8_t kind = TraitSlot;
    uint8_t attributes = 0;
    uint32_t id = 0;     // slot id or dispatch id
    uint32_t index = 0;  // slot/const: type multiname; method/getter/setter/function: method; class: class
    uint32_t value_index = 0;  // slot/const
    uint8_t value_kind = 0;    // slot/const, written when value_index is not 0
    std::vector<uint32_t> metadata;  // written when attributes has AttrMetadata

    static Trait slot(uint32_t name, uint32_t type = 0, uint32_t id = 0, uint32_t value_index = 0,
                      uint8_t value_kind = 0);
    static Trait constant(uint32_t name, uint32_t type = 0, uint32_t id = 0, uint32_t value_index = 0,
                          uint8_t value_kind = 0);
    static Trait method(uint32_t name, uint32_t method_index, uint32_t disp_id = 0, uint8_t attributes = 0);
    static Trait getter(uint32_t name, uint32_t method_index, uint32_t disp_id = 0, uint8_t attributes = 0);
    static Trait setter(uint32_t name, uint32_t method_index, uint32_t disp_id = 0, uint8_t attributes = 0);
    static Trait klass(uint32_t name, uint32_t class_index, uint32_t slot_id = 0);
    static Trait function(uint32_t name, uint32_t method_index, uint32_t slot_id = 0);
};

struct Instance {
    uint32_t name = 0;
    uint32_t super_name = 0;
    uint8_t flags = ClassSealed;
    uint32_t protected_ns = 0;  // written when flags has ClassProtectedNs
    std::vector<uint32_t> interfaces;
    std::optional<uint32_t> interface_count;  // written in place of interfaces.size()
    uint32_t iinit = 0;
    std::vector<Trait> traits;
};

struct ClassInfo {
    uint32_t cinit = 0;
    std::vector<Trait> traits;
};

struct Script {
    uint32_t init = 0;
    std::vector<Trait> traits;
};

// From, to and target are labels of the body's code ("@N" for a raw offset), each with an adjustment.
struct Exception {
    std::string from, to, target;
    uint32_t type = 0;      // multiname index (0 = any)
    uint32_t var_name = 0;  // multiname index
    int32_t from_adjust = 0, to_adjust = 0, target_adjust = 0;
};

struct Body {
    uint32_t method = 0;
    uint32_t max_stack = 0, local_count = 0, init_scope = 0, max_scope = 0;
    Code code;
    std::vector<Exception> exceptions;
    std::vector<Trait> traits;
    std::optional<uint32_t> code_length;  // written in place of the code's size
};

// Section counts written in place of the real ones (the real entries follow).
struct CountOverrides {
    std::optional<uint32_t> ints, uints, doubles, strings, namespaces, ns_sets, multinames;
    std::optional<uint32_t> methods, metadata, classes, scripts, bodies;
};

// ---- the block ----

struct Block {
    uint16_t minor = 16, major = 46;

    // Pools without their entry 0; an index is the position + 1.
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;  // bytes as written (UTF-8 or not)
    struct Namespace {
        uint8_t kind;
        uint32_t name;
    };
    std::vector<Namespace> namespaces;
    std::vector<std::vector<uint32_t>> ns_sets;
    std::vector<Multiname> multinames;

    std::vector<MethodInfo> methods;
    std::vector<Metadata> metadata;
    std::vector<Instance> instances;
    std::vector<ClassInfo> classes;  // written as many as there are instances
    std::vector<Script> scripts;
    std::vector<Body> bodies;
    CountOverrides counts;

    // Pool entries: each returns the index; the deduplicating ones return an existing entry when equal.
    uint32_t int_(int32_t v);
    uint32_t uint_(uint32_t v);
    uint32_t double_(double v);
    uint32_t string(const std::string &s);
    uint32_t ns(uint8_t kind, const std::string &uri);
    uint32_t ns_set(const std::vector<uint32_t> &namespaces);  // never deduplicated
    uint32_t multiname(const Multiname &m);                    // never deduplicated
    uint32_t qname(uint32_t ns_index, const std::string &name, uint8_t kind = MnQName);
    uint32_t public_qname(const std::string &name);                          // package namespace ""
    uint32_t package_qname(const std::string &package, const std::string &name);
    uint32_t multiname_of(const std::string &name, uint32_t set, uint8_t kind = MnMultiname);
    uint32_t type_name(uint32_t base, const std::vector<uint32_t> &params);

    // Sections: each returns the index of the new entry.
    uint32_t method(const MethodInfo &m);
    uint32_t add_metadata(const Metadata &m);
    // An instance and its class info together.
    uint32_t klass(const Instance &instance, const ClassInfo &info);
    uint32_t script(uint32_t init, const std::vector<Trait> &traits);
    uint32_t body(uint32_t method, const Code &code, uint32_t max_stack, uint32_t local_count,
                  uint32_t init_scope, uint32_t max_scope, const std::vector<Exception> &exceptions = {},
                  const std::vector<Trait> &traits = {});
    // A method with no parameters and a body of the given code (max stack 8, one local per parameter
    // and 'this', scopes 0..4 unless given), returning the method index.
    uint32_t method_with_body(const Code &code, uint32_t max_stack = 8, uint32_t local_count = 1,
                              uint32_t init_scope = 0, uint32_t max_scope = 4);
    // A class as a movie's document class is written: an empty class initialiser, and a script of its own
    // that defines the class at start-up over its base (instance.super_name, a class the player has, such
    // as flash.display.MovieClip). Returns the class index.
    uint32_t script_class(const Instance &instance);

    Bytes bytes() const;
};

// A well-formed block of at least the given size: empty sections and one long string constant.
Bytes padded_block(size_t size);

// The bytes of a trait, a method info or a multiname as the block writes them.
void write_trait(Bytes &out, const Trait &t);

}  // namespace abc

#endif
