// Vector natives end to end: coercion of pushed and searched values, growth with holes, the fixed flag that
// is not enforced, and the class of what concat, slice, filter and map make.
import flash.Vector;

class Point2 {
    public var x:Int;

    public function new(x:Int) {
        this.x = x;
    }
}

class Main {
    static function main() {
        var ints = new Vector<Int>();
        var dynInts:Dynamic = ints;
        dynInts.push("5", 2.75, -1);
        Out.line("ints " + ints.join(",") + " length " + ints.length);
        Out.line("indexOf text " + dynInts.indexOf("5") + " lastIndexOf " + dynInts.lastIndexOf(2));
        var uints = new Vector<UInt>();
        var dynUints:Dynamic = uints;
        dynUints.push(-1);
        Out.line("uint " + uints[0]);
        var numbers = new Vector<Float>();
        var dynNumbers:Dynamic = numbers;
        dynNumbers.unshift("1.5", 2);
        Out.line("numbers " + numbers.join(" "));
        var points = new Vector<Point2>();
        var dynPoints:Dynamic = points;
        points.push(new Point2(1));
        try {
            dynPoints.push(new Point2(2), "not a point");
            Out.line("push accepted");
        } catch (e:Dynamic) {
            Out.line("push refused " + (untyped e.name) + " length " + points.length);
        }

        var fixed = new Vector<Int>(2, true);
        Out.line("fixed " + fixed.fixed + " " + fixed.join(","));
        fixed.length = 4;
        Out.line("grown " + fixed.length + " fixed " + fixed.fixed + " [" + fixed.join(",") + "]");

        var source = new Vector<Int>();
        for (i in 0...5) source.push(i);
        var dynSource:Dynamic = source;
        var sliced:Dynamic = dynSource.slice(1, 3);
        var joined:Dynamic = dynSource.concat(["x"]);
        var kept:Dynamic = dynSource.filter(function(v, i, vec) return v % 2 == 0);
        var doubled:Dynamic = dynSource.map(function(v, i, vec) return v * 2);
        // A Vector answers fixed; an Array has no such property.
        Out.line("slice " + sliced.join(",") + " fixed " + sliced.fixed);
        Out.line("concat " + joined.join(",") + " fixed " + joined.fixed);
        Out.line("filter " + kept.join(",") + " fixed " + kept.fixed);
        Out.line("map " + doubled.join(",") + " fixed " + doubled.fixed);
        var removed:Dynamic = dynSource.splice(1, 2);
        Out.line("splice " + removed.join(",") + " left " + source.join(","));
        var unsorted:Dynamic = source.concat();
        unsorted.push(10);
        unsorted.sort(16 | 2);
        Out.line("sort " + unsorted.join(","));
        source.reverse();
        Out.line("reverse " + source.join(",") + " pop " + source.pop() + " shift " + source.shift());
    }
}
