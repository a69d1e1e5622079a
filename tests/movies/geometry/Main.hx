// The geometry classes as scripts use them: Matrix arithmetic and its text, ColorTransform offsets kept in
// 16 bits, Point and Rectangle members, Vector3D and Matrix3D, PerspectiveProjection's focal length, and a
// Sprite's Transform (its matrix, colour transform, concatenations, pixel bounds and 3D matrix).
import flash.display.Sprite;
import flash.geom.ColorTransform;
import flash.geom.Matrix;
import flash.geom.Matrix3D;
import flash.geom.PerspectiveProjection;
import flash.geom.Point;
import flash.geom.Rectangle;
import flash.geom.Vector3D;

class Main {
    static function text(v:Dynamic):String {
        return untyped __global__["String"](v);
    }

    static function attempt(f:Void->Dynamic):String {
        try {
            return text(f());
        } catch (e:Dynamic) {
            return "threw " + text(untyped __global__["flash.utils.getQualifiedClassName"](e));
        }
    }

    static function round(v:Float):String {
        return text(Math.round(v * 1000) / 1000);
    }

    static function matrices() {
        var m = new Matrix(2, 0, 0, 2, 5, 5);
        Out.line("matrix " + m.toString());
        Out.line("float storage " + text(new Matrix(0.1).a));
        var inv = new Matrix(2, 0, 0, 4, 6, 8);
        inv.invert();
        Out.line("invert " + inv.toString());
        var zero = new Matrix(0, 0, 0, 2, 4, 6);
        zero.invert();
        Out.line("invert singular " + zero.toString());
        var off = new Matrix(1, 2, 2, 4, 1, 1);
        off.invert();
        Out.line("invert off-diagonal " + off.toString());
        var a = new Matrix(2, 0, 0, 2, 0, 0);
        a.concat(new Matrix(1, 0, 0, 1, 10, 0));
        var p = a.transformPoint(new Point(1, 1));
        Out.line("concat " + a.toString() + " maps (1,1) to " + p.toString());
        var box = new Matrix();
        box.createGradientBox(1638.4, 1638.4);
        Out.line("gradient box " + box.toString());
    }

    static function colors() {
        var c = new ColorTransform(1, 1, 1, 1, 70000, -1.9);
        Out.line("offsets " + c.redOffset + " " + c.greenOffset);
        c.color = 0x123456;
        Out.line("color " + StringTools.hex(c.color, 6) + " " + c.toString());
        var first = new ColorTransform(0.5, 0.5, 0.5, 0.5, 10, 10, 10, 10);
        first.concat(new ColorTransform(1, 1, 1, 1, 100, 100, 100, 100));
        Out.line("concat " + first.redOffset + " " + first.redMultiplier);
    }

    static function points() {
        Out.line("interpolate " + Point.interpolate(new Point(10, 10), new Point(0, 0), 0.25).toString());
        var n = new Point(3, 4);
        n.normalize(1);
        Out.line("normalize " + round(n.x) + " " + round(n.y) + " length " + new Point(3, 4).length);
        Out.line("polar " + Point.polar(2, 0).toString() + " distance " + Point.distance(new Point(0, 0), new Point(3, 4)));
        var r = new Rectangle(0, 0, 10, 10);
        Out.line("contains " + r.contains(0, 0) + " " + r.contains(10, 5) + " containsRect "
            + r.containsRect(new Rectangle(10, 10, 0, 0)));
        Out.line("intersection " + r.intersection(new Rectangle(10, 0, 5, 5)).toString() + " "
            + r.intersection(new Rectangle(5, 5, 10, 10)).toString() + " intersects "
            + r.intersects(new Rectangle(10, 0, 5, 5)));
        Out.line("union " + new Rectangle().union(new Rectangle(1, 2, 3, 4)).toString() + " "
            + new Rectangle(0, 0, 1, 1).union(new Rectangle(5, 5, 1, 1)).toString());
        var grown = new Rectangle(0, 0, 10, 10);
        grown.inflate(1, 2);
        Out.line("inflate " + grown.toString() + " left " + grown.left + " top " + grown.top);
        var moved = new Rectangle(10, 10, 5, 5);
        moved.topLeft = new Point(0, 0);
        var sized = new Rectangle(10, 10, 5, 5);
        sized.bottomRight = new Point(20, 20);
        Out.line("topLeft " + moved.toString() + " bottomRight " + sized.toString());
        var five:Dynamic = 5;
        Out.line("add refused " + attempt(function() return new Point(1, 1).add(five)));
    }

    static function vectors() {
        var v = new Vector3D(1, 2, 3, 4);
        Out.line("vector " + v.toString() + " w " + v.w);
        var d = new Vector3D(1, 1, 1, 1);
        d.decrementBy(new Vector3D(1, 2, 3, 4));
        Out.line("decrementBy adds " + d.x + " " + d.y + " " + d.z + " " + d.w);
        Out.line("angle " + round(Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS)));
        var m = new Matrix3D();
        m.appendRotation(90, Vector3D.Z_AXIS);
        var raw = m.rawData;
        Out.line("rotation maps x to " + round(raw[0]) + " " + round(raw[1]));
        var pivoted = new Matrix3D();
        pivoted.appendRotation(90, Vector3D.Z_AXIS, new Vector3D(1, 0, 0));
        Out.line("about a pivot " + round(pivoted.rawData[0] + pivoted.rawData[12]) + " "
            + round(pivoted.rawData[1] + pivoted.rawData[13]));
        var singular = new Matrix3D();
        singular.appendScale(0, 1, 1);
        Out.line("invert singular " + singular.invert() + " kept " + singular.rawData[0]);
        var scale = new Matrix3D();
        scale.appendScale(2, 2, 2);
        Out.line("invert scale " + scale.invert() + " " + scale.rawData[0]);
        var r = new Matrix3D();
        r.appendTranslation(1, 2, 3);
        Out.line("position " + r.position.toString());
        Out.line("rawData null " + attempt(function() { r.rawData = null; return "set"; }));
        var pp = new PerspectiveProjection();
        Out.line("projection " + pp.fieldOfView + " " + pp.projectionCenter.toString());
    }

    static function transforms() {
        var parent = new Sprite();
        var child = new Sprite();
        parent.addChild(child);
        var ct = new ColorTransform();
        ct.alphaMultiplier = 0.5;
        parent.transform.colorTransform = ct;
        var ct2 = new ColorTransform();
        ct2.alphaMultiplier = 0.5;
        child.transform.colorTransform = ct2;
        Out.line("nested alpha " + child.transform.concatenatedColorTransform.alphaMultiplier);
        child.transform.matrix = new Matrix(1, 3, 7, 1, 5, 6);
        Out.line("matrix back " + child.transform.matrix.toString());
        parent.x = 100;
        Out.line("concatenated " + child.transform.concatenatedMatrix.tx);
        Out.line("projection of a node " + child.transform.perspectiveProjection);
        var m = new Matrix3D();
        child.transform.matrix3D = m;
        var other = new Sprite();
        Out.line("matrix3D owned " + attempt(function() { other.transform.matrix3D = m; return "set"; }));
        child.transform.matrix3D = m;
        Out.line("matrix3D again " + (child.transform.matrix3D == m));
        var shape = new flash.display.Shape();
        shape.graphics.beginFill(0);
        shape.graphics.drawRect(0, 0, 10, 10);
        shape.x = 0.5;
        Out.line("pixelBounds " + shape.transform.pixelBounds.toString());
        var pp = new PerspectiveProjection();
        var focal = pp.focalLength;
        pp.focalLength = focal;
        Out.line("focal length round trip " + round(pp.fieldOfView));
    }

    static function main() {
        matrices();
        colors();
        points();
        vectors();
        transforms();
    }
}
