// Inheritance, interfaces, statics, properties with getters and setters, overrides and super calls.
interface Shape {
    function area():Float;
    function name():String;
}

class Base implements Shape {
    public static var created = 0;
    public var label(default, null):String;

    public function new(label:String) {
        this.label = label;
        created++;
    }

    public function area():Float {
        return 0;
    }

    public function name():String {
        return "base " + label;
    }
}

class Rect extends Base {
    var w:Float;
    var h:Float;

    public function new(w:Float, h:Float) {
        super("rect");
        this.w = w;
        this.h = h;
    }

    override public function area():Float {
        return w * h;
    }

    override public function name():String {
        return "rect(" + super.name() + ")";
    }
}

class Square extends Rect {
    public var side(get, set):Float;

    public function new(s:Float) {
        super(s, s);
    }

    function get_side():Float {
        return w;
    }

    function set_side(v:Float):Float {
        w = v;
        h = v;
        return v;
    }

    override public function name():String {
        return "square";
    }
}

class Counter {
    static var instances = new Array<Counter>();
    public var id(default, null):Int;

    public function new() {
        id = instances.length;
        instances.push(this);
    }

    public static function count():Int {
        return instances.length;
    }
}

class Main {
    static function describe(s:Shape):String {
        return s.name() + " " + s.area();
    }

    static function main() {
        var shapes:Array<Shape> = [new Base("plain"), new Rect(2, 3), new Square(4)];
        for (s in shapes) Out.line(describe(s));
        var sq = new Square(1);
        sq.side = 5;
        Out.line("side " + sq.side + " area " + sq.area());
        Out.line("created " + Base.created);
        Out.line("is rect " + Std.isOfType(sq, Rect) + " is square " + Std.isOfType(shapes[1], Square));
        new Counter();
        new Counter();
        var third = new Counter();
        Out.line("counters " + Counter.count() + " last id " + third.id);
    }
}
