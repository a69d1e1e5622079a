// A large block: much of the standard library in use (JSON, serialisation, hashes, base64, bytes, maps,
// string tools, lists), each printing a short result.
import haxe.Json;
import haxe.Serializer;
import haxe.Unserializer;
import haxe.crypto.Base64;
import haxe.crypto.Crc32;
import haxe.crypto.Md5;
import haxe.crypto.Sha1;
import haxe.ds.BalancedTree;
import haxe.ds.IntMap;
import haxe.ds.List;
import haxe.ds.StringMap;
import haxe.io.Bytes;
import haxe.io.BytesBuffer;

class Main {
    static function main() {
        var data = Json.parse('{"name":"lumo","list":[1,2,3],"nested":{"ok":true}}');
        Out.line("json " + data.name + " " + data.list.length + " " + data.nested.ok);
        Out.line("stringify " + Json.stringify({list: ([1, 2.5, true, null, "q\"uote"] : Array<Dynamic>)}));
        var s = new Serializer();
        s.serialize([1, 2, 3]);
        s.serialize("text");
        s.serialize(-12.5);
        var text = s.toString();
        var u = new Unserializer(text);
        var list:Array<Int> = u.unserialize();
        var str:String = u.unserialize();
        var f:Float = u.unserialize();
        Out.line("serialize " + list.join(",") + " " + str + " " + f);
        Out.line("md5 " + Md5.encode("lumo"));
        Out.line("sha1 " + Sha1.encode("lumo"));
        Out.line("crc " + Crc32.make(Bytes.ofString("lumo")));
        Out.line("base64 " + Base64.encode(Bytes.ofString("lumo player")));
        Out.line("decoded " + Base64.decode("bHVtbyBwbGF5ZXI=").toString());
        var bb = new BytesBuffer();
        for (i in 0...8) bb.addByte(i * 16);
        Out.line("bytes " + bb.getBytes().toHex());
        var tree = new BalancedTree<String, Int>();
        for (w in ["m", "c", "x", "a", "e"]) tree.set(w, w.charCodeAt(0));
        Out.line("tree " + [for (k in tree.keys()) k].join(""));
        var l = new List<Int>();
        for (i in 0...4) l.add(i);
        l.push(-1);
        Out.line("list " + l.join(" ") + " first " + l.first());
        var sm = new StringMap<String>();
        sm.set("k", "v");
        var im = new IntMap<String>();
        im.set(7, "seven");
        Out.line("maps " + sm.get("k") + " " + im.get(7) + " " + sm.exists("z"));
        Out.line("tools " + StringTools.lpad("7", "0", 3) + " " + StringTools.urlEncode("a b&c"));
    }
}
