local cases = [
  @() null(), function() { local n = null; n.f(); }, function() { foreach (x in null) {} }, @() "a" * 2, @() [] + 1,
  @() clone null, @() (5)[0], @() 1 << 1.0, @() ~"s", @() -null, @() [].sort(5), @() "a" <=> 1, @() resume null,
  @() newthread(5), @() {}.setdelegate([]), @() ({}).rawget(null), @() compilestring(5), @() format("%d", null), @() "abc".find(5),
  @() typeof ([1] < [2])
];
foreach (i, c in cases) try { local r = c(); print(i + " ok " + r); } catch (e) print(i + " " + e);
