// Display objects of every kind made and dropped on the host's word, for the reclaiming of dropped
// display objects (test_as3_display_reclaim). The host calls, through ExternalInterface:
//   make(kind, onList)  makes an object of a kind (below) and adds it to the root when onList is true;
//   drop(keep)          takes the object made last off the display list and forgets it, or keeps it
//                       reachable from script when keep is true;
//   forget()            forgets the objects kept;
//   show()              puts the objects kept back on the display list;
//   churn(count)        makes and drops count sprites, each with a drawing of many segments.
// Kinds: 0 a sprite with a circle drawn, 1 a shape with a stroked rectangle, 2 a bitmap of its own pixels,
// 3 a text field with text, 4 a sprite with a click listener, 5 a sprite with filters, 6 a button whose
// states are drawn shapes, 7 a sprite holding a shape and a text field. lumo-play calls nothing: the movie
// prints one line.
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.DisplayObject;
import flash.display.Shape;
import flash.display.SimpleButton;
import flash.display.Sprite;
import flash.events.MouseEvent;
import flash.external.ExternalInterface;
import flash.filters.ColorMatrixFilter;
import flash.filters.GlowFilter;
import flash.text.TextField;

class Main {
    static var last:DisplayObject;
    static var kept:Array<DisplayObject> = [];
    static var clicks = 0;

    static function main() {
        ExternalInterface.addCallback("make", make);
        ExternalInterface.addCallback("drop", drop);
        ExternalInterface.addCallback("forget", function() kept = []);
        ExternalInterface.addCallback("show", function() for (o in kept) flash.Lib.current.addChild(o));
        ExternalInterface.addCallback("churn", churn);
        Out.line("drops ready");
    }

    static function box(color:Int, size:Int):Shape {
        var s = new Shape();
        s.graphics.beginFill(color);
        s.graphics.drawRect(0, 0, size, size);
        s.graphics.endFill();
        return s;
    }

    static function create(kind:Int):DisplayObject {
        switch (kind) {
            case 0:
                var s = new Sprite();
                s.graphics.beginFill(0x3366CC);
                s.graphics.drawCircle(20, 20, 15);
                s.graphics.endFill();
                return s;
            case 1:
                var s = new Shape();
                s.graphics.lineStyle(2, 0x000000);
                s.graphics.beginFill(0xCC6633);
                s.graphics.drawRect(0, 0, 30, 20);
                s.graphics.endFill();
                return s;
            case 2:
                return new Bitmap(new BitmapData(32, 32, true, 0xFF336699));
            case 3:
                var t = new TextField();
                t.text = "a field that is dropped";
                return t;
            case 4:
                var s = new Sprite();
                s.graphics.beginFill(0x66CC33);
                s.graphics.drawRect(0, 0, 20, 20);
                s.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) clicks++);
                return s;
            case 5:
                var s = new Sprite();
                s.graphics.beginFill(0xCC3366);
                s.graphics.drawRect(0, 0, 20, 20);
                s.filters = [new GlowFilter(0xFF0000, 1, 4, 4), new ColorMatrixFilter([0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0,
                    0, 0, 0.5, 0, 0, 0, 0, 0, 1, 0])];
                return s;
            case 6:
                return new SimpleButton(box(0x999999, 20), box(0xAAAAAA, 20), box(0xBBBBBB, 20), box(0x000000, 20));
            default:
                var s = new Sprite();
                s.addChild(box(0x336633, 10));
                var t = new TextField();
                t.text = "inside";
                s.addChild(t);
                return s;
        }
    }

    static function make(kind:Int, onList:Bool):Int {
        last = create(kind);
        if (onList) flash.Lib.current.addChild(last);
        return kind;
    }

    static function drop(keep:Bool):Void {
        if (last.parent != null) last.parent.removeChild(last);
        if (keep) kept.push(last);
        last = null;
    }

    static function churn(count:Int):Void {
        for (i in 0...count) {
            var s = new Sprite();
            s.graphics.beginFill(0x123456);
            s.graphics.moveTo(0, 0);
            for (k in 0...200) s.graphics.lineTo(k % 50, (k * 7) % 40);
            s.graphics.endFill();
            flash.Lib.current.addChild(s);
            flash.Lib.current.removeChild(s);
        }
    }
}
