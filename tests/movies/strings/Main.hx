// String building and the String methods.
class Main {
    static function main() {
        var buf = new StringBuf();
        for (i in 0...5) {
            buf.add(i);
            buf.add(",");
        }
        Out.line("buf " + buf.toString());
        var s = "Hello, World";
        Out.line("length " + s.length + " upper " + s.toUpperCase() + " lower " + s.toLowerCase());
        Out.line("index " + s.indexOf("o") + " last " + s.lastIndexOf("o") + " missing " + s.indexOf("z"));
        Out.line("char " + s.charAt(7) + " code " + s.charCodeAt(0));
        Out.line("sub " + s.substr(7, 3) + " substring " + s.substring(0, 5));
        var parts = "a,b,,c".split(",");
        Out.line("split " + parts.length + " [" + parts.join("|") + "]");
        var built = "";
        var letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (i in 0...20) built += letters.charAt(i % 26);
        Out.line("built " + built);
        Out.line("compare " + ("abc" < "abd") + " " + ("b" > "abc") + " " + ("x" == "x"));
        var n = 255;
        Out.line("number " + n + " " + Std.string(3.25) + " " + Std.parseInt("123") + " " + Std.parseFloat("2.5"));
        Out.line("trim [" + StringTools.trim("  padded  ") + "] replace " + StringTools.replace("a-b-c", "-", "+"));
        Out.line("hex " + StringTools.hex(255, 4) + " starts " + StringTools.startsWith(s, "Hell"));
        var words = ["kiwi", "apple", "fig"];
        words.sort(function(a, b) return a < b ? -1 : (a > b ? 1 : 0));
        Out.line("words " + words.join(" "));
    }
}
