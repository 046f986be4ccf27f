// requests that crash the reference (negative sizes, a native thread body, suspend outside a thread) end in errors
foreach (f in [@() array(-1), @() [].resize(-1), @() newthread(print), @() suspend(1), @() "abc".slice(-5), @() [1, 2].slice(-3), @() array(0x7fffffff)])
  try { f(); print("ok"); } catch (e) print(e);
