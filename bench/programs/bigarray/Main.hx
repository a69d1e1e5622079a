// A large array: 4,000,000 integers pushed one by one (its storage grows, each old one garbage), then summed.
class Main {
    static function main() {
        var a = new Array<Int>();
        for (i in 0...4000000) a.push(i);
        var sum = 0.0;
        for (x in a) sum += x;
        Out.line("bigarray " + a.length + " " + Math.round(sum / 1000000));
    }
}
