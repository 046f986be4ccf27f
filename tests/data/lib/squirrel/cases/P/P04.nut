foreach (f in [@() format("%s", 1), @() format("%d", "x"), @() format("%d"), @() format("%z", 1), @() format("%123d", 1)])
  try { f(); } catch (e) print(e);
