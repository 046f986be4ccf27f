function deep() { throw "deep!"; }
try { [1].map(function(x) { deep(); }); } catch (e) print(e);
