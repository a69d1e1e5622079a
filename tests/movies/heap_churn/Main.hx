// Churn of the collector's old heap: int Vectors kept alive for a while and replaced at random, each
// replaced one adding its length and first element to a checksum, and the live ones at the end. Their
// sizes lie near 4,096 bytes of storage (500 elements take 4,032 bytes, 501 take 4,040, 506 take 4,080):
// dead Vectors leave holes of about that size between live blocks, in which the copies that minor
// collections carve meet free blocks of exactly the size they carve from. Each line's checksum comes from
// a model of the program's own sequence (the generator, the sizes and the first elements it stored),
// computed apart from the player.
class Main {
    static var seed = 12345;

    static inline function rnd(m:Int):Int {
        seed = (seed * 1103515245 + 12345) & 0x3fffffff;
        return (seed >> 4) % m;
    }

    static function churn(n:Int, sizes:Array<Int>, rounds:Int):Int {
        var keep = new Array<haxe.ds.Vector<Int>>();
        for (i in 0...n) {
            var v = new haxe.ds.Vector<Int>(sizes[rnd(sizes.length)]);
            v[0] = i;
            keep.push(v);
        }
        var sum = 0;
        for (r in 0...rounds) {
            var i = rnd(n);
            var old = keep[i];
            sum = (sum + old.length + old[0]) & 0xfffffff;
            var v = new haxe.ds.Vector<Int>(sizes[rnd(sizes.length)]);
            v[0] = r;
            keep[i] = v;
        }
        for (v in keep) sum = (sum + v.length + v[0]) & 0xfffffff;
        return sum;
    }

    static function main() {
        var runs:Array<{n:Int, sizes:Array<Int>}> = [
            {n: 100, sizes: [500, 506]},
            {n: 150, sizes: [501, 506]},
            {n: 200, sizes: [500, 506]},
            {n: 150, sizes: [250, 500, 506]}
        ];
        for (run in runs) Out.line("vectors " + run.n + " of " + run.sizes.join("/") + ": " + churn(run.n, run.sizes, 1500));
    }
}
