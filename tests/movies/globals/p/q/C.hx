package p.q;

// A class of a package, for getDefinitionByName.
class C {
    public function new() {}
}
