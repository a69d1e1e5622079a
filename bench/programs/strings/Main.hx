// String building: lines of numbers and words built piece by piece, their lengths summed.
class Main {
    static function main() {
        var total = 0;
        var words = ["alpha", "beta", "gamma", "delta"];
        for (round in 0...20000) {
            var s = "";
            for (i in 0...40) {
                s += i;
                s += words[i % 4];
                s += ",";
            }
            total += s.length;
        }
        Out.line("strings " + total);
    }
}
