// String building: one string grown by += to 200,000 units; every step leaves the previous string garbage.
class Main {
    static function main() {
        var s = "";
        for (i in 0...200000) s += String.fromCharCode(97 + i % 26);
        Out.line("strbuild " + s.length + " " + s.charCodeAt(199999));
    }
}
