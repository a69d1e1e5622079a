// Drawings that scripts make again every frame, as an animated interface does: a sprite whose enterFrame
// clears its Graphics and strokes one line with a linear gradient, one that strokes a radial gradient
// around a gradient fill, and one that only fills with a gradient. The host counts the gradient textures
// that the drawing holds from frame to frame.
import flash.display.GradientType;
import flash.display.Sprite;
import flash.events.Event;
import flash.geom.Matrix;

class Main {
    static var frame = 0;

    static function ramp(width:Float, height:Float):Matrix {
        var m = new Matrix();
        m.createGradientBox(width, height);
        return m;
    }

    static function main() {
        var root = flash.Lib.current;
        var stroke = new Sprite(), ring = new Sprite(), fill = new Sprite();
        for (s in [stroke, ring, fill]) root.addChild(s);
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            frame++;
            var g = stroke.graphics;
            g.clear();
            g.lineStyle(8, 0, 1);
            g.lineGradientStyle(GradientType.LINEAR, [0xFF0000, 0x0000FF], [1, 1], [0, 255], ramp(200, 20));
            g.moveTo(10, 20);
            g.lineTo(210, 20 + frame % 20);

            g = ring.graphics;
            g.clear();
            g.lineStyle(6, 0, 1);
            g.lineGradientStyle(GradientType.RADIAL, [0x00FF00, 0x000000], [1, 0.5], [0, 255], ramp(80, 80));
            g.beginGradientFill(GradientType.LINEAR, [0xFFFF00, 0x00FFFF], [1, 1], [0, 255], ramp(80, 80));
            g.drawCircle(60, 100, 30 + frame % 5);
            g.endFill();

            g = fill.graphics;
            g.clear();
            g.beginGradientFill(GradientType.RADIAL, [0xFF00FF, 0x222222], [1, 1], [0, 255], ramp(60, 40));
            g.drawRect(140, 70, 60 + frame % 7, 40);
            g.endFill();
        });
        Out.line("drawing");
    }
}
