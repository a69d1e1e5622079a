// Writes the key movies: Haxe programs that read, store, delete and test String keys (made at run time and
// literal) at a few fixed sites while the receivers change under them (plain objects, Dictionaries, sealed
// class instances, Strings, Arrays and Vectors with holes), prototypes gain and lose names, and keys are
// deleted and made again (a share of the values stored are new Arrays holding the number, so that a store
// into an old table that misses the write barrier loses them), each adding up what every access answered and
// tracing the sum. The expected
// lines come from this program's own model of the same computation (the same random numbers, receivers,
// keys and rules), so an access that answers from a stale place, misses a name a prototype gained, or a
// table that loses a pair when it is rebuilt shows as a wrong sum.
//   make_key_movies OUT_DIR MOVIE...
// writes OUT_DIR/MOVIE/Main.hx, Out.hx and expected.txt, and the same in OUT_DIR/MOVIE_small with a share
// of the rounds (for the runs under the stress mode and the heap checker), for each movie named (every movie
// when none is). The folders must exist.
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/movie_generator.h"

namespace {

// The families: which receivers and operations a program draws from.
enum Family { OBJECTS, PROTOTYPES, SEQUENCES, CHURN };

// The constants the script and the model share.
enum {
    LITERALS = 9,        // the literal keys come first among the keys a program draws
    RECEIVER_KINDS = 5,  // plain object, Dictionary, Point, Point3, String
    PROTO_KEYS = 4,      // the keys the prototypes gain and lose: the first two literals and k0, k1
    SEQUENCE_SLACK = 3,  // element indices are drawn up to this many past the length
    SUM_MASK = 0xFFFFFFF
};

// The literal keys (constants of the movie), then k0, k1, ... made at run time. "x", "y" and "norm" are
// traits of the class instances.
const char *const k_literals[LITERALS] = {"alpha", "beta", "gamma", "x", "y", "norm", "03", "-1", "0"};

// The String keys the sequence programs test with in.
const char *const k_sequence_keys[] = {"0", "1", "2", "5", "03", "-1", "tag", "length", "push", "99"};
const int k_sequence_key_count = sizeof k_sequence_keys / sizeof k_sequence_keys[0];

struct Program {
    const char *name;
    Family family;
    uint32_t seed;       // of the random numbers (not 0)
    uint32_t rounds;
    uint32_t receivers;  // objects: receivers; sequences: Arrays and as many Vectors; churn: live keys
    uint32_t keys;       // objects: literal and made keys drawn from; churn: the tables churned
};

struct Movie {
    const char *name;
    uint32_t small_share;  // the small variant's share of the rounds
    std::vector<Program> programs;
};

const std::vector<Movie> &movies() {
    static const std::vector<Movie> list = {
        {"keys_objects", 16,
         {{"objects-8", OBJECTS, 4711, 100000, 8, 24},
          {"objects-40-many-keys", OBJECTS, 99, 100000, 40, 200},
          {"objects-3-few-keys", OBJECTS, 123457, 60000, 3, 12}}},
        {"keys_prototypes", 16,
         {{"prototypes-10", PROTOTYPES, 2718, 100000, 10, 16}, {"prototypes-30", PROTOTYPES, 31415, 100000, 30, 40}}},
        {"keys_sequences", 16,
         {{"sequences-4", SEQUENCES, 1618, 100000, 4, 0}, {"sequences-12", SEQUENCES, 57, 100000, 12, 0}}},
        // Every round of a churn makes several Strings: the small variant has fewer rounds, for the checker.
        {"keys_churn", 64, {{"churn-100", CHURN, 8191, 120000, 100, 2}, {"churn-300", CHURN, 65537, 120000, 300, 3}}},
    };
    return list;
}

// ---- the model ----

const int32_t HOLE = -1;  // an element never written or deleted (the values stored are never negative)

struct Receiver {
    int kind = 0;                   // 0 plain object, 1 Dictionary, 2 Point, 3 Point3, 4 String
    std::map<std::string, int32_t> own;  // dynamic properties (plain objects and Dictionaries)
    int32_t x = 0, y = 0;           // the slots of Point and Point3
};

struct Sequence {
    bool vector = false;
    std::vector<int32_t> elements;  // HOLE for a hole
    bool tagged = false;            // an Array's dynamic property "tag"
    int32_t tag = 0;
};

struct Model {
    uint32_t x = 1;
    uint32_t sum = 0;
    // The names the prototypes hold: of Object, of Point, of String.
    std::map<std::string, int32_t> protos[3];

    uint32_t rnd(uint32_t m) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return (x >> 1) % m;
    }
    void add(int64_t c) { sum = (uint32_t)(((uint64_t)sum * 33 + (uint64_t)(c & 0xFFFFFF)) & SUM_MASK); }

    static std::string key(uint32_t j) { return j < LITERALS ? k_literals[j] : "k" + std::to_string(j - LITERALS); }
    static std::string proto_key(uint32_t j) { return j < 2 ? k_literals[j] : "k" + std::to_string(j - 2); }

    // The value a receiver's trait gives by name (7 stands for a method), or nothing.
    static bool trait(const Receiver &r, const std::string &k, int32_t *v) {
        if (r.kind != 2 && r.kind != 3) return false;
        if (k == "x") *v = r.x;
        else if (k == "norm") *v = 7;
        else if (k == "y" && r.kind == 3) *v = r.y;
        else return false;
        return true;
    }
    // The prototypes of a receiver in the order they are searched (Point3's own prototype holds nothing).
    std::vector<const std::map<std::string, int32_t> *> chain(const Receiver &r) const {
        switch (r.kind) {
        case 2:
        case 3: return {&protos[1], &protos[0]};
        case 4: return {&protos[2], &protos[0]};
        default: return {&protos[0]};
        }
    }
    // o[k]: the value, or -1 for undefined.
    int32_t get(const Receiver &r, const std::string &k) const {
        int32_t v;
        if (trait(r, k, &v)) return v;
        auto own = r.own.find(k);
        if (own != r.own.end()) return own->second;
        for (const auto *p : chain(r)) {
            auto found = p->find(k);
            if (found != p->end()) return found->second;
        }
        return -1;
    }
    bool has(const Receiver &r, const std::string &k) const { return get(r, k) != -1; }

    // A program over objects (and, for the prototype family, Strings and prototypes that change).
    void objects(const Program &p, bool prototypes) {
        std::vector<Receiver> rs(p.receivers);
        for (uint32_t i = 0; i < p.receivers; i++) {
            rs[i].kind = (int)(i % (prototypes ? RECEIVER_KINDS : RECEIVER_KINDS - 1));
            rs[i].x = (int32_t)i;
            rs[i].y = (int32_t)(2 * i + 1);
        }
        uint32_t ops = prototypes ? 9 : 8;
        for (uint32_t round = 0; round < p.rounds; round++) {
            uint32_t op = rnd(ops), r = rnd(p.receivers), j = rnd(p.keys);
            Receiver &o = rs[r];
            std::string k = key(j);
            int32_t value = (int32_t)(round & 0xFFF);
            bool dynamic = o.kind == 0 || o.kind == 1;
            if (op == ops - 1) {
                // A plain object's "alpha" read by a name known at compile time, which the property cache
                // answers from where it last found the name (the stores and deletes above move it).
                add(o.kind == 0 ? get(o, "alpha") + 20 : 21);
                continue;
            }
            switch (op) {
            case 0:
            case 1:
                if (dynamic) {
                    o.own[k] = value;
                    add(value);
                    break;
                }
                [[fallthrough]];
            case 2:
            case 3: add(get(o, k) + 2); break;
            case 4: {
                bool deleted = dynamic && o.own.erase(k) > 0;
                add(deleted ? 2 : 3);
                break;
            }
            case 5: add(has(o, k) ? 5 : 6); break;
            case 7: add(get(o, k) + 2); break;
            default: {
                // Objects: the count of own names (a for-in would also list names the prototypes gain).
                if (!prototypes) {
                    add(100 + (int64_t)(dynamic ? o.own.size() : 0));
                    break;
                }
                // Prototypes: one gains the name, or loses it when it has it.
                uint32_t which = rnd(3), pk = rnd(PROTO_KEYS);
                std::string name = proto_key(pk);
                if (protos[which].erase(name)) {
                    add(11);
                } else {
                    protos[which][name] = value;
                    add(12);
                }
                break;
            }
            }
        }
        for (auto &proto : protos) proto.clear();  // the script deletes what it left on the prototypes
    }

    static bool sequence_holds(const Sequence &s, const std::string &k) {
        if (k.empty() || (k.size() > 1 && k[0] == '0')) return false;
        for (char c : k)
            if (c < '0' || c > '9') return false;
        size_t i = std::stoul(k);
        return i < s.elements.size() && s.elements[i] != HOLE;
    }
    // k in s for a String key: an element, the dynamic tag, the traits length and push, and the names of
    // the prototypes (none of the keys tested).
    static bool sequence_has(const Sequence &s, const std::string &k) {
        if (sequence_holds(s, k)) return true;
        if (k == "tag") return s.tagged;
        return k == "length" || k == "push";
    }

    void sequences(const Program &p) {
        std::vector<Sequence> ss(2 * p.receivers);
        for (uint32_t i = 0; i < ss.size(); i++) {
            ss[i].vector = i % 2 == 1;
            // Arrays start with 1 + i % 5 elements, Vectors of int with i % 7 zeros.
            uint32_t n = ss[i].vector ? i % 7 : 1 + i % 5;
            ss[i].elements.assign(n, ss[i].vector ? 0 : 0);
            if (!ss[i].vector)
                for (uint32_t e = 0; e < n; e++) ss[i].elements[e] = (int32_t)(e * 10);
        }
        for (uint32_t round = 0; round < p.rounds; round++) {
            uint32_t op = rnd(8), which = rnd((uint32_t)ss.size());
            Sequence &s = ss[which];
            uint32_t length = (uint32_t)s.elements.size();
            uint32_t i = rnd(length + SEQUENCE_SLACK);
            // A third of the indices go as their decimal text, which names the same element.
            rnd(3);
            int32_t value = (int32_t)(round & 0xFFF);
            switch (op) {
            case 0:
                // An Array grows to take the element (holes between); a Vector takes it only within its
                // length, and at the length itself
                if (s.vector && i > length) i = length;
                if (i >= s.elements.size()) s.elements.resize(i + 1, HOLE);
                s.elements[i] = value;
                add(value);
                break;
            case 1: {
                bool deleted = i < length && s.elements[i] != HOLE;
                if (deleted) s.elements[i] = HOLE;
                add(deleted ? 2 : 3);
                break;
            }
            case 2: add(i < length && s.elements[i] != HOLE ? 5 : 6); break;
            case 3: add(sequence_has(s, k_sequence_keys[rnd(k_sequence_key_count)]) ? 7 : 8); break;
            case 4:
                if (!s.vector) {
                    s.tagged = true;
                    s.tag = value;
                }
                add(s.vector ? 9 : value);
                break;
            case 5:
                // A new length: shorter drops elements, longer adds holes.
                s.elements.resize(rnd(12), HOLE);
                add((int64_t)s.elements.size());
                break;
            case 6: {
                int64_t elements = 0;
                for (int32_t e : s.elements) elements += e != HOLE;
                add(200 + elements * 3 + (s.tagged ? 1 : 0));
                break;
            }
            default: add(i < length && s.elements[i] != HOLE ? s.elements[i] : -1); break;
            }
        }
    }

    // Tables that keep `live` keys while a new key comes and the oldest goes at every round.
    void churn(const Program &p) {
        std::vector<std::set<uint32_t>> tables(p.keys);
        for (uint32_t round = 0; round < p.rounds; round++) {
            uint32_t t = rnd(p.keys);
            std::set<uint32_t> &keys = tables[t];
            keys.insert(round);
            add(round & 0xFFF);
            if (keys.size() > p.receivers) {
                uint32_t oldest = *keys.begin();
                keys.erase(keys.begin());
                add(oldest & 0xFFF);
            }
            uint32_t probe = rnd(round + 1);
            add(keys.count(probe) ? 5 : 6);
            // The value read back under another key: its round, or undefined once deleted.
            uint32_t again = rnd(round + 1);
            add((keys.count(again) ? (int64_t)again : -1) + 7);
            if (round % 997 == 0) add((int64_t)keys.size());
        }
    }

    uint32_t run(const Program &p) {
        x = p.seed;
        sum = 0;
        switch (p.family) {
        case OBJECTS: objects(p, false); break;
        case PROTOTYPES: objects(p, true); break;
        case SEQUENCES: sequences(p); break;
        case CHURN: churn(p); break;
        }
        return sum;
    }
};

// ---- the script ----

const char k_engine[] = R"(// Written by make_key_movies: programs of String keys at fixed sites, each tracing the sum of what they read.
class Point {
    public var x:Int;

    public function new(x:Int) {
        this.x = x;
    }

    public function norm():Int {
        return x * 2;
    }
}

class Point3 extends Point {
    public var y:Int;

    public function new(x:Int, y:Int) {
        super(x);
        this.y = y;
    }
}

class Main {
    static var x:Int = 1;
    static var sum:Int = 0;
    static var literals:Array<String>;
    static var sequenceKeys:Array<String>;

    static inline function rnd(m:Int):Int {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        return (x >>> 1) % m;
    }

    static inline function add(c:Int) {
        sum = (sum * 33 + (c & 0xFFFFFF)) & SUM_MASK;
    }

    // The key j: a literal (a constant of the movie), else "k" + n, a String made anew at every use.
    static function key(j:Int):String {
        return j < LITERALS ? literals[j] : "k" + (j - LITERALS);
    }

    static function protoKey(j:Int):String {
        return j < 2 ? literals[j] : "k" + (j - 2);
    }

    // What a read gives the sum: the int read (also from an Array holding it), 7 for a method, -1 for undefined.
    static function valueOf(v:Dynamic):Int {
        if (v == null) return -1;
        if (Std.isOfType(v, Int)) return v;
        if (Std.isOfType(v, Array)) return v[0];
        return 7;
    }

    // The value stored: the number, or every third round a new Array holding it (a young object).
    static function boxed(value:Int, round:Int):Dynamic {
        return round % 3 == 0 ? [value] : value;
    }

    // The sites: one instruction each, whatever the receiver and the key.
    static function getAt(o:Dynamic, k:Dynamic):Dynamic {
        return untyped o[k];
    }

    static function setAt(o:Dynamic, k:Dynamic, v:Dynamic) {
        untyped o[k] = v;
    }

    static function deleteAt(o:Dynamic, k:Dynamic):Bool {
        return untyped __delete__(o, k);
    }

    static function hasAt(o:Dynamic, k:Dynamic):Bool {
        return untyped __in__(k, o);
    }

    static function indexKey(i:Int, text:Bool):Dynamic {
        return text ? Std.string(i) : i;
    }
    static function ownCount(o:Dynamic):Int {
        return Reflect.fields(o).length;
    }

    static function objects(rounds:Int, count:Int, keys:Int, prototypes:Bool) {
        var kinds = prototypes ? RECEIVER_KINDS : RECEIVER_KINDS - 1;
        var receivers:Array<Dynamic> = [];
        for (i in 0...count) {
            switch (i % kinds) {
            case 0: receivers.push({});
            case 1: receivers.push(new flash.utils.Dictionary());
            case 2: receivers.push(new Point(i));
            case 3: receivers.push(new Point3(i, 2 * i + 1));
            default: receivers.push("text" + i);
            }
        }
        var protos:Array<Dynamic> = [
            untyped __global__["Object"].prototype,
            untyped Point.prototype,
            untyped __global__["String"].prototype
        ];
        var ops = prototypes ? 9 : 8;
        for (round in 0...rounds) {
            var op = rnd(ops), r = rnd(count), j = rnd(keys);
            var o:Dynamic = receivers[r];
            var k = key(j);
            var value = round & 0xFFF;
            var kind = r % kinds;
            var open = kind == 0 || kind == 1;
            if (op == ops - 1) {
                add(kind == 0 ? valueOf(o.alpha) + 20 : 21);
                continue;
            }
            switch (op) {
            case 0, 1:
                if (open) {
                    setAt(o, k, boxed(value, round));
                    add(value);
                } else {
                    add(valueOf(getAt(o, k)) + 2);
                }
            case 2, 3:
                add(valueOf(getAt(o, k)) + 2);
            case 4:
                add(deleteAt(o, k) ? 2 : 3);
            case 5:
                add(hasAt(o, k) ? 5 : 6);
            case 7:
                add(valueOf(getAt(o, k)) + 2);
            default:
                // Objects: the count of own names (a for-in would also list names the prototypes gain).
                if (!prototypes) {
                    add(100 + (open ? ownCount(o) : 0));
                    continue;
                }
                // Prototypes: one gains the name, or loses it when it has it.
                var which = rnd(3), name = protoKey(rnd(PROTO_KEYS));
                var p:Dynamic = protos[which];
                if (untyped p.hasOwnProperty(name)) {
                    deleteAt(p, name);
                    add(11);
                } else {
                    setAt(p, name, value);
                    add(12);
                }
            }
        }
        for (p in protos)
            for (j in 0...PROTO_KEYS) deleteAt(p, protoKey(j));
    }

    // The elements an Array or Vector holds, counted by a for-in (whose Strings are the names of prototypes
    // and of the Array's table), three each, and one for the Array's own "tag".
    static function elementCount(s:Dynamic):Int {
        var keys:Array<Dynamic> = untyped __keys__(s);
        var n = 0;
        for (k in keys) {
            if (Std.isOfType(k, Int)) n += 3;
            else if (untyped s.hasOwnProperty(k)) n++;
        }
        return n;
    }

    static function sequences(rounds:Int, count:Int) {
        var seqs:Array<Dynamic> = [];
        var isVector:Array<Bool> = [];
        for (i in 0...2 * count) {
            if (i % 2 == 1) {
                seqs.push(new flash.Vector<Int>(i % 7));
                isVector.push(true);
            } else {
                var a:Array<Int> = [];
                for (e in 0...1 + i % 5) a.push(e * 10);
                seqs.push(a);
                isVector.push(false);
            }
        }
        for (round in 0...rounds) {
            var op = rnd(8), which = rnd(seqs.length);
            var s:Dynamic = seqs[which];
            var vector = isVector[which];
            var length:Int = s.length;
            var i = rnd(length + SEQUENCE_SLACK);
            var text = rnd(3) == 0;
            var value = round & 0xFFF;
            switch (op) {
            case 0:
                if (vector && i > length) i = length;
                setAt(s, indexKey(i, text), value);
                add(value);
            case 1:
                add(deleteAt(s, indexKey(i, text)) ? 2 : 3);
            case 2:
                add(hasAt(s, indexKey(i, text)) ? 5 : 6);
            case 3:
                add(hasAt(s, sequenceKeys[rnd(sequenceKeys.length)]) ? 7 : 8);
            case 4:
                if (!vector) {
                    setAt(s, "tag", value);
                    add(value);
                } else {
                    add(9);
                }
            case 5:
                s.length = rnd(12);
                add(s.length);
            case 6:
                add(200 + elementCount(s));
            default:
                add(valueOf(getAt(s, indexKey(i, text))));
            }
        }
    }

    static function churn(rounds:Int, live:Int, count:Int) {
        var tables:Array<Dynamic> = [];
        var oldest:Array<Int> = [];
        var sizes:Array<Int> = [];
        for (t in 0...count) {
            tables.push(t % 2 == 0 ? {} : new flash.utils.Dictionary());
            oldest.push(0);
            sizes.push(0);
        }
        for (round in 0...rounds) {
            var t = rnd(count);
            var o:Dynamic = tables[t];
            setAt(o, "c" + round, boxed(round, round));
            sizes[t]++;
            add(round & 0xFFF);
            if (sizes[t] > live) {
                // The oldest key of this table: the first round from its last oldest on that it holds.
                var first = oldest[t];
                while (!hasAt(o, "c" + first)) first++;
                deleteAt(o, "c" + first);
                oldest[t] = first + 1;
                sizes[t]--;
                add(first & 0xFFF);
            }
            add(hasAt(o, "c" + rnd(round + 1)) ? 5 : 6);
            add(valueOf(getAt(o, "c" + rnd(round + 1))) + 7);
            if (round % 997 == 0) add(ownCount(o));
        }
    }

    static function run(name:String, family:Int, seed:Int, rounds:Int, receivers:Int, keys:Int) {
        x = seed;
        sum = 0;
        try {
            switch (family) {
            case 0: objects(rounds, receivers, keys, false);
            case 1: objects(rounds, receivers, keys, true);
            case 2: sequences(rounds, receivers);
            default: churn(rounds, receivers, keys);
            }
            Out.line("keys " + name + " " + sum);
        } catch (e:Dynamic) {
            Out.line("keys " + name + " failed: " + Std.string(e));
        }
    }

    // One program a frame, so that each has the script time of a frame to itself.
    static function main() {
        literals = LITERAL_LIST;
        sequenceKeys = SEQUENCE_KEY_LIST;
        var next = 0;
        var root = flash.Lib.current;
        function frame(e:flash.events.Event) {
            if (next < programs.length) programs[next++]();
            if (next == programs.length) root.removeEventListener(flash.events.Event.ENTER_FRAME, frame);
        }
        root.addEventListener(flash.events.Event.ENTER_FRAME, frame);
    }

    static var programs:Array<Void->Void> = [
)";

std::string quoted_list(const char *const *texts, int n) {
    std::string list = "[";
    for (int i = 0; i < n; i++) list += std::string(i ? ", " : "") + "\"" + texts[i] + "\"";
    return list + "]";
}

std::string constants() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "    static inline var LITERALS = %d;\n    static inline var RECEIVER_KINDS = %d;\n"
                  "    static inline var PROTO_KEYS = %d;\n    static inline var SEQUENCE_SLACK = %d;\n"
                  "    static inline var SUM_MASK = 0x%X;\n",
                  LITERALS, RECEIVER_KINDS, PROTO_KEYS, SEQUENCE_SLACK, SUM_MASK);
    return std::string(text) + "    static var LITERAL_LIST = " + quoted_list(k_literals, LITERALS) + ";\n" +
           "    static var SEQUENCE_KEY_LIST = " + quoted_list(k_sequence_keys, k_sequence_key_count) + ";\n";
}

// The movie in OUT_DIR/NAME, or with its programs' rounds divided by share in OUT_DIR/NAME_small.
bool write_movie(const std::string &dir, const Movie &movie, uint32_t share) {
    std::string source = k_engine, expected;
    // The constants go at the top of the class, before its first member.
    size_t at = source.find("    static var x:Int");
    source.insert(at, constants());
    Model model;
    // lumo-play plays 8 frames: the start-up and one for each program.
    if (movie.programs.size() > 7) {
        std::fprintf(stderr, "make_key_movies: movie %s has more than 7 programs\n", movie.name);
        return false;
    }
    for (Program p : movie.programs) {
        p.rounds /= share;
        if (p.seed == 0 || p.receivers == 0 || (p.family != SEQUENCES && p.keys == 0)) {
            std::fprintf(stderr, "make_key_movies: program %s is out of range\n", p.name);
            return false;
        }
        char line[256];
        std::snprintf(line, sizeof line, "        function() run(\"%s\", %d, %u, %u, %u, %u),\n", p.name, (int)p.family,
                      p.seed, p.rounds, p.receivers, p.keys);
        source += line;
        expected += "keys " + std::string(p.name) + " " + std::to_string(model.run(p)) + "\n";
    }
    source += "    ];\n}\n";
    std::string folder = dir + "/" + movie.name + (share > 1 ? "_small" : "");
    return movie_generator::write_movie_files("make_key_movies", folder, source, expected);
}

}  // namespace

int main(int argc, char **argv) {
    return movie_generator::run("make_key_movies", argc, argv, movies(),
                                [](const std::string &dir, const Movie &m) { return write_movie(dir, m, 1) && write_movie(dir, m, m.small_share); });
}
