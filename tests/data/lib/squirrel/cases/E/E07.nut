function inner() { throw "x"; }
function mid() { inner.call(this); }
mid.call(this);
