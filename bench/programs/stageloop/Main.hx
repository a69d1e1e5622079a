// Number arithmetic beside shapes on the stage: fill(n) puts a container of n shapes on the stage, and
// spin(turns) runs a loop of Number arithmetic that touches no display object, so that a turn should cost
// the same beside 100 shapes and beside 10,000. The host calls both through ExternalInterface.
import flash.display.Shape;
import flash.display.Sprite;
import flash.external.ExternalInterface;

class Main {
    static var layer:Sprite;

    // Puts a container of n shapes on the stage (replacing the last one); answers the count.
    static function fill(n:Int):Int {
        var root = flash.Lib.current;
        if (layer != null) root.removeChild(layer);
        layer = new Sprite();
        root.addChild(layer);
        for (i in 0...n) {
            var item = new Shape();
            item.x = i % 100;
            item.y = Std.int(i / 100);
            layer.addChild(item);
        }
        return layer.numChildren;
    }

    // The loop: every turn makes new Numbers, so that the collector runs while the shapes stay put.
    static function spin(turns:Int):Int {
        var x = 0.5, v = 1.25;
        for (i in 0...turns) {
            v = v * 0.75 + 0.5;
            x = x + v * 0.125;
            if (x > 100) x -= 100;
        }
        return Math.round(x * 1000);
    }

    static function main() {
        ExternalInterface.addCallback("fill", fill);
        ExternalInterface.addCallback("spin", spin);
    }
}
