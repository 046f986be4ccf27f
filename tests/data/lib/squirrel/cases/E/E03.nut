local cases = [
  function() { clone 5; },
  function() { foreach (x in 5) {} },
  function() { local t = {}; t.x += 1; },
  function() { assert(0); },
  function() { print(); },
  function() { [].insert("a", 1); }
];
foreach (c in cases) try { c(); } catch (e) print(e);
