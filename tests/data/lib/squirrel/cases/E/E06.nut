function thrower() { throw 42; }
[1].map(function(v) { local q = v; thrower(); });
