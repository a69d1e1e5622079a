// Churn: every frame makes one display object of each kind and drops the oldest of a window of 40 of
// that kind, as a game's interface does with list items, particles and pop-ups: a sprite with a circle
// drawn, a shape with a rectangle, a bitmap of its own pixels, a text field, a sprite with a click
// listener and a glow, a sprite never put on the display list; and plain script objects (closures,
// strings, arrays, maps). The objects on the display list are added to the root and removed from it when
// dropped. The host ticks and draws it; the movie prints nothing.
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.DisplayObject;
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.MouseEvent;
import flash.filters.GlowFilter;
import flash.text.TextField;

class Main {
    static inline var WINDOW = 40;

    static var frame = 0;
    static var shown:Array<Array<DisplayObject>> = [];
    static var loose:Array<Sprite> = [];
    static var plain:Array<Dynamic> = [];

    static function main() {
        for (i in 0...5) shown.push([]);
        flash.Lib.current.addEventListener(Event.ENTER_FRAME, function(_) step());
    }

    static function keep(kind:Int, object:DisplayObject) {
        var root = flash.Lib.current;
        object.x = (frame * 7 + kind * 53) % 300;
        object.y = (frame * 3 + kind * 31) % 200;
        root.addChild(object);
        var window = shown[kind];
        window.push(object);
        if (window.length > WINDOW) root.removeChild(window.shift());
    }

    static function step() {
        frame++;
        var color = (frame * 40503 + 12345) & 0xFFFFFF;

        var circle = new Sprite();
        circle.graphics.beginFill(color);
        circle.graphics.drawCircle(0, 0, 6 + frame % 5);
        circle.graphics.endFill();
        keep(0, circle);

        var box = new Shape();
        box.graphics.lineStyle(1, color ^ 0xFFFFFF);
        box.graphics.beginFill(color);
        box.graphics.drawRect(0, 0, 10 + frame % 7, 8);
        box.graphics.endFill();
        keep(1, box);

        var pixels = new BitmapData(8, 8, true, 0xFF000000 | color);
        keep(2, new Bitmap(pixels));

        var field = new TextField();
        field.text = "item " + frame;
        keep(3, field);

        var button = new Sprite();
        button.graphics.beginFill(color);
        button.graphics.drawRect(0, 0, 12, 12);
        button.graphics.endFill();
        var clicks = frame;
        button.addEventListener(MouseEvent.CLICK, function(e:MouseEvent) clicks++);
        button.filters = [new GlowFilter(color, 1, 4, 4)];
        keep(4, button);

        var off = new Sprite();
        off.graphics.beginFill(color);
        off.graphics.drawRect(0, 0, 4, 4);
        off.name = "off" + frame;
        loose.push(off);
        if (loose.length > WINDOW) loose.shift();

        var map = new Map<String, Int>();
        map.set("key" + (frame % 64), frame);
        var n = frame;
        var record = {name: "entry " + frame, values: [frame, frame + 1, frame + 2], map: map, get: function() return n};
        plain.push(record);
        if (plain.length > WINDOW) plain.shift();
    }
}
