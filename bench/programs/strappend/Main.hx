// Appending by +=: one text grown by 200,000 appends of 10-unit pieces (2,000,000 units), then one by
// 2,000,000 appends of 8-unit pieces (16,000,000 units, under the 2^24-unit bound of a String). Prints,
// for each, a line as it starts, then the appends, the milliseconds they took (flash.utils.getTimer), the
// length and the last unit.
class Main {
    static function run(n:Int, width:Int) {
        var pieces = new Array<String>();
        for (k in 0...16) {
            var p = "";
            for (u in 0...width) p += String.fromCharCode(97 + (k + u) % 26);
            pieces.push(p);
        }
        Out.line("strappend start");
        var start = flash.Lib.getTimer();
        var s = "";
        for (i in 0...n) s += pieces[i & 15];
        var ms = flash.Lib.getTimer() - start;
        Out.line("strappend " + n + " " + ms + " " + s.length + " " + s.charCodeAt(s.length - 1));
    }

    static function main() {
        run(200000, 10);
        run(2000000, 8);
    }
}
