// Graphics as scripts draw with it, for a picture through the software rasteriser: solid, gradient and
// bitmap fills, lines of several styles, circles, ellipses and rounded rectangles, an open fill that one
// more lineTo closes on the second frame (the cached mesh must follow), filters, a Bitmap of a movie
// bitmap, and shapes whose coordinates or scale are huge (drawn in bounded time, as thin lines).
import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.GradientType;
import flash.display.Shape;
import flash.display.Sprite;
import flash.filters.DropShadowFilter;
import flash.filters.GlowFilter;
import flash.geom.Matrix;

@:bitmap("picture.jpg") class Picture extends BitmapData {}

class Main {
    static var open:Shape;

    static function main() {
        var root = flash.Lib.current;
        var g = root.graphics;
        g.beginFill(0xCC2222);
        g.drawRect(10, 10, 80, 50);
        g.endFill();
        g.lineStyle(4, 0x2244CC);
        g.drawCircle(150, 40, 28);
        g.lineStyle(2, 0x008800, 1, false, cast "normal", cast "square", cast "miter");
        g.moveTo(200, 15);
        g.lineTo(260, 65);
        g.lineTo(260, 15);
        g.lineStyle();

        var box = new Matrix();
        box.createGradientBox(120, 60, 0, 10, 80);
        g.beginGradientFill(GradientType.LINEAR, [0xFFCC00, 0x00AACC], [1, 1], [0, 255], box);
        g.drawRoundRect(10, 80, 120, 60, 24);
        g.endFill();
        var radial = new Matrix();
        radial.createGradientBox(100, 60, 0, 150, 80);
        g.beginGradientFill(GradientType.RADIAL, [0xFFFFFF, 0x6600AA], [1, 1], [0, 255], radial, cast "pad", cast "rgb", 0.6);
        g.drawEllipse(150, 80, 100, 60);
        g.endFill();

        var fill = new Shape();
        fill.graphics.beginBitmapFill(new Picture(0, 0), null, true, false);
        fill.graphics.drawRect(280, 80, 32, 32);
        root.addChild(fill);
        var picture = new Bitmap(new Picture(0, 0));
        picture.x = 330;
        picture.y = 80;
        picture.scaleX = picture.scaleY = 4;
        root.addChild(picture);

        var glowing = new Sprite();
        glowing.graphics.beginFill(0x33AA33);
        glowing.graphics.drawCircle(60, 220, 30);
        glowing.filters = [new GlowFilter(0xFF00FF, 1, 12, 12, 2), new DropShadowFilter(6, 45, 0, 0.8)];
        root.addChild(glowing);

        // An open fill: a triangle now, a square once the next frame adds its last corner.
        open = new Shape();
        open.graphics.beginFill(0x886600);
        open.graphics.moveTo(290, 180);
        open.graphics.lineTo(370, 180);
        open.graphics.lineTo(370, 260);
        root.addChild(open);
        root.addEventListener("enterFrame", closeSquare);

        var far = new Shape();
        far.graphics.lineStyle(1, 0);
        far.graphics.moveTo(0, 0);
        far.graphics.curveTo(1e15, 1e15, 2e15, 0);
        root.addChild(far);
        var huge = new Shape();
        huge.graphics.lineStyle(1, 0, 1, false, cast "none");
        huge.graphics.moveTo(0, 0);
        huge.graphics.curveTo(10, 10, 20, 0);
        huge.transform.matrix = new Matrix(1e12, 0, 0, 1e12, 200, 200);
        root.addChild(huge);
        Out.line("drawn");
    }

    static function closeSquare(_) {
        open.graphics.lineTo(290, 260);
        flash.Lib.current.removeEventListener("enterFrame", closeSquare);
        Out.line("closed");
    }
}
