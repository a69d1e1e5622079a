// Numbers, conditions, loops and switches.
class Main {
    static function classify(n:Int):String {
        return switch (n) {
            case 0: "zero";
            case 1: "one";
            case 2: "two";
            case 3: "three";
            default: n < 0 ? "negative" : "many";
        }
    }

    static function main() {
        var sum = 0;
        for (i in 0...10) sum += i;
        Out.line("sum " + sum);
        var product = 1;
        var i = 1;
        while (i <= 10) {
            product *= i;
            i++;
        }
        Out.line("product " + product);
        var big = 2147483647;
        big += 1;
        Out.line("wrap " + big);
        var f = 1.5 * 4;
        Out.line("float " + f);
        Out.line("div " + (7 / 2));
        Out.line("mod " + (17 % 5));
        Out.line("shift " + (1 << 20) + " " + (-16 >> 2) + " " + (-16 >>> 28));
        Out.line("bits " + (0xF0 & 0x3C) + " " + (0xF0 | 0x0F) + " " + (0xFF ^ 0x0F));
        for (n in [-1, 0, 1, 2, 3, 7]) Out.line(n + " is " + classify(n));
        var count = 0;
        do {
            count++;
            if (count == 3) continue;
            if (count > 5) break;
        } while (true);
        Out.line("count " + count);
        var flag = sum > 40 && product > 1000000;
        Out.line("flag " + flag);
        Out.line("max " + Math.max(3, 8) + " floor " + Math.floor(2.7) + " abs " + Math.abs(-4));
    }
}
