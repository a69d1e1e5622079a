// String parsing: "key=v,f" records built, joined and split again, each taken apart with indexOf,
// substring and parseInt, and a scan of the joined text by character codes.
class Main {
    static function main() {
        var total = 0, digits = 0, names = 0;
        for (round in 0...40) {
            var parts = [];
            for (i in 0...2000)
                parts.push("key" + i + "=" + ((i * 7 + round) % 1000) + "," + (i % 13));
            var text = parts.join(";");
            var records = text.split(";");
            for (r in records) {
                var eq = r.indexOf("=");
                var comma = r.indexOf(",", eq);
                var name = r.substring(0, eq);
                var v = Std.parseInt(r.substring(eq + 1, comma));
                var f = Std.parseInt(r.substring(comma + 1));
                total += v * f;
                names += name.length;
            }
            for (j in 0...text.length) {
                var c = text.charCodeAt(j);
                if (c >= 48 && c <= 57) digits += c - 48;
            }
        }
        Out.line("strparse " + total + " " + digits + " " + names);
    }
}
