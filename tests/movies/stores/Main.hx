// Every kind of store of a heap value into a display node, on the host's word, for the minor collections
// that visit only the nodes whose references changed (test_as3_gc_display). The host calls, through
// ExternalInterface:
//   setup(shapes)  puts that many shapes on the stage, and the objects the stores work on: a sprite on
//                  the root, a second parent, a bitmap, a text field, a button and a detached sprite;
//   store(kind)    makes a fresh value that nothing but a display node holds (a new object is told apart by
//                  a number it carries) and stores it the way the kind says (below);
//   check(kind)    answers 1 when what the store made is still there, whole, else 0.
// Kinds: 0 a new object on the display list, 1 a listener, 2 a mask, 3 a hit area, 4 a 3D transform made
// by z, 5 a Matrix3D set through the transform, 6 filters, 7 a bitmap's BitmapData, 8 a text field's
// format and text, 9 a button's four states, 10 a new object moved to another parent, 11 a new object
// under a detached sprite that is then put back on the display list, 12 an object whose constructor
// makes its children. lumo-play calls nothing: the movie prints one line.
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.DisplayObject;
import flash.display.DisplayObjectContainer;
import flash.display.MovieClip;
import flash.display.Shape;
import flash.display.SimpleButton;
import flash.display.Sprite;
import flash.events.Event;
import flash.external.ExternalInterface;
import flash.filters.GlowFilter;
import flash.geom.Matrix3D;
import flash.text.TextField;
import flash.text.TextFormat;

// A sprite whose constructor makes its children, as a linked class's does when the timeline constructs it.
class Panel extends Sprite {
    public function new(mark:Int) {
        super();
        for (i in 0...3) addChild(Main.marked(mark + i));
    }
}

class Main {
    static var target:Sprite;
    static var other:Sprite;
    static var bitmap:Bitmap;
    static var field:TextField;
    static var button:SimpleButton;
    static var loose:Sprite;
    static var hits = 0;
    static var serial = 1000;

    static function main() {
        ExternalInterface.addCallback("setup", setup);
        ExternalInterface.addCallback("store", store);
        ExternalInterface.addCallback("check", check);
        Out.line("stores ready");
    }

    // A new clip carrying a number (MovieClip takes dynamic properties).
    public static function marked(mark:Int):MovieClip {
        var c = new MovieClip();
        untyped c.mark = mark;
        return c;
    }

    static function markOf(o:DisplayObject):Int {
        if (o == null) return -1;
        var m:Dynamic = untyped o.mark;
        return m == null ? -1 : m;
    }

    static function last(c:DisplayObjectContainer):DisplayObject {
        return c.numChildren == 0 ? null : c.getChildAt(c.numChildren - 1);
    }

    static function setup(shapes:Int):Int {
        var root = flash.Lib.current;
        var layer = new Sprite();
        for (i in 0...shapes) {
            var s = new Shape();
            s.graphics.beginFill(0x336699);
            s.graphics.drawRect(0, 0, 4, 4);
            s.graphics.endFill();
            s.x = i % 100;
            s.y = Std.int(i / 100);
            layer.addChild(s);
        }
        root.addChild(layer);
        target = new Sprite();
        other = new Sprite();
        bitmap = new Bitmap(new BitmapData(2, 2, true, 0xFF000000));
        field = new TextField();
        button = new SimpleButton();
        loose = new Sprite();
        for (o in ([target, other, bitmap, field, button] : Array<DisplayObject>)) root.addChild(o);
        return root.numChildren;
    }

    static function store(kind:Int):Int {
        serial++;
        var mark = serial;
        switch (kind) {
            case 0: target.addChild(marked(mark));
            case 1: target.addEventListener("ping", function(e:Event) hits += mark);
            case 2: target.mask = marked(mark);
            case 3: target.hitArea = marked(mark);
            case 4: target.z = mark;
            case 5:
                var m = new Matrix3D();
                m.appendTranslation(mark, 2, 3);
                target.transform.matrix3D = m;
            case 6: target.filters = [new GlowFilter(mark, 1, 4, 4)];
            case 7: bitmap.bitmapData = new BitmapData(3, 1 + mark % 97, true, 0xFF000000 | mark);
            case 8:
                field.defaultTextFormat = new TextFormat("Verdana", 10 + kind);
                field.text = "field " + mark;
            case 9:
                button.upState = marked(mark);
                button.overState = marked(mark + 1);
                button.downState = marked(mark + 2);
                button.hitTestState = marked(mark + 3);
            case 10:
                var c = marked(mark);
                target.addChild(c);
                other.addChild(c);
            case 11:
                loose.addChild(marked(mark));
            case 12: target.addChild(new Panel(mark));
            default: return 0;
        }
        return mark;
    }

    static function check(kind:Int):Int {
        var mark = serial;
        var ok = switch (kind) {
            case 0: markOf(last(target)) == mark;
            case 1:
                var before = hits;
                target.dispatchEvent(new Event("ping"));
                hits - before == mark;
            case 2: markOf(target.mask) == mark;
            case 3: markOf(target.hitArea) == mark;
            case 4: target.z == mark && target.transform.matrix3D.rawData[14] == mark;
            case 5: target.transform.matrix3D.rawData[12] == mark && target.transform.matrix3D.rawData[13] == 2;
            case 6:
                var glow:GlowFilter = cast target.filters[0];
                target.filters.length == 1 && (glow.color : Int) == mark;
            case 7: bitmap.bitmapData.width == 3 && bitmap.bitmapData.height == 1 + mark % 97;
            case 8: field.defaultTextFormat.font == "Verdana" && field.text == "field " + mark;
            case 9:
                markOf(button.upState) == mark && markOf(button.overState) == mark + 1 &&
                    markOf(button.downState) == mark + 2 && markOf(button.hitTestState) == mark + 3;
            case 10: markOf(last(other)) == mark && markOf(last(target)) != mark;
            case 11:
                flash.Lib.current.addChild(loose);
                var kept = markOf(last(loose)) == mark;
                flash.Lib.current.removeChild(loose);
                kept;
            case 12:
                var p:Sprite = cast last(target);
                p.numChildren == 3 && markOf(p.getChildAt(0)) == mark && markOf(p.getChildAt(2)) == mark + 2;
            default: false;
        }
        return ok ? 1 : 0;
    }
}
