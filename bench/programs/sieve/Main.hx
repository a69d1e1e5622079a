// An integer sieve over an array: the primes below two million, counted three times.
class Main {
    static function count(n:Int):Int {
        var composite = new Array<Bool>();
        for (i in 0...n) composite[i] = false;
        var found = 0;
        var i = 2;
        while (i < n) {
            if (!composite[i]) {
                found++;
                var j = i * 2;
                while (j < n) {
                    composite[j] = true;
                    j += i;
                }
            }
            i++;
        }
        return found;
    }

    static function main() {
        var total = 0;
        for (round in 0...3) total += count(2000000);
        Out.line("primes " + total);
    }
}
