// Throwing and catching: by type, custom error classes, nested handlers, rethrowing, values as errors.
class AppError {
    public var code(default, null):Int;

    public function new(code:Int) {
        this.code = code;
    }

    public function toString():String {
        return "AppError " + code;
    }
}

class NotFound extends AppError {
    public function new() {
        super(404);
    }
}

class Main {
    static var log = new Array<String>();

    static function risky(kind:Int):String {
        log.push("enter " + kind);
        if (kind == 1) throw new AppError(500);
        if (kind == 2) throw new NotFound();
        if (kind == 3) throw "text";
        if (kind == 4) throw 42;
        log.push("leave " + kind);
        return "fine";
    }

    static function handle(kind:Int):String {
        try {
            return risky(kind);
        } catch (e:NotFound) {
            return "not found " + e.code;
        } catch (e:AppError) {
            return "app " + e.code;
        } catch (e:String) {
            return "string " + e;
        } catch (e:Int) {
            return "int " + e;
        }
    }

    static function rethrow():String {
        try {
            try {
                risky(1);
            } catch (e:AppError) {
                log.push("inner " + e.code);
                throw new AppError(e.code + 1);
            }
        } catch (e:AppError) {
            return "outer " + e.code;
        }
        return "unreached";
    }

    static function deep(n:Int):Int {
        if (n == 0) throw new AppError(7);
        return deep(n - 1) + 1;
    }

    static function main() {
        for (k in 0...5) Out.line(k + ": " + handle(k));
        Out.line(rethrow());
        try {
            deep(50);
        } catch (e:AppError) {
            Out.line("deep " + e.code);
        }
        var caught = 0;
        for (i in 0...10) {
            try {
                if (i % 3 == 0) throw i;
            } catch (e:Int) {
                caught += e;
            }
        }
        Out.line("caught " + caught);
        Out.line(log.join("|"));
    }
}
