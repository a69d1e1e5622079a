// Sorting records: 20,000 records shuffled and sorted by the built-in sort with a comparator on two keys
// (group ascending, then score descending, the id breaking ties), a few times over.
class Rec {
    public var id:Int;
    public var group:Int;
    public var score:Int;

    public function new(id:Int, group:Int, score:Int) {
        this.id = id;
        this.group = group;
        this.score = score;
    }
}

class Main {
    static function compare(a:Rec, b:Rec):Int {
        if (a.group != b.group) return a.group < b.group ? -1 : 1;
        if (a.score != b.score) return a.score > b.score ? -1 : 1;
        return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
    }

    static function main() {
        var seed = 1;
        var recs = [];
        for (i in 0...20000) {
            seed = (seed * 75 + 74) % 65537;
            recs.push(new Rec(i, seed % 40, (seed >> 3) % 500));
        }
        var check = 0;
        for (round in 0...6) {
            var i = recs.length - 1;
            while (i > 0) {
                seed = (seed * 75 + 74) % 65537;
                var j = seed % (i + 1);
                var t = recs[i];
                recs[i] = recs[j];
                recs[j] = t;
                i--;
            }
            recs.sort(compare);
            for (k in 0...recs.length) check = (check + recs[k].id * (k % 97)) % 1000000007;
        }
        Out.line("sort " + check + " " + recs[0].id + " " + recs[recs.length - 1].id);
    }
}
