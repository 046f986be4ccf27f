// First of two handler scripts: describes what it receives, vetoes on
// request, fails on request and raises nested events through the test's
// native RaiseEvent.
function Describe(args) {
  local out = "";
  foreach (a in args) {
    local kind = typeof a;
    out += kind;
    if (kind == "integer" || kind == "bool" || kind == "string") out += "=" + a;
    if (kind == "float") out += "=" + format("%.2f", a);
    if (kind == "Vector") out += "=" + a;
    out += " ";
  }
  return out;
}
function onArgs(...) { print("first " + vargv.len() + ": " + Describe(vargv)); }
function onVeto() { print("first veto"); return 0; }
function onResult(kind) {
  print("first result " + kind);
  switch (kind) {
    case "false": return false;
    case "null": return null;
    case "float": return 0.0;
    case "one": return 1;
    case "zero": return 0;
  }
}
function onFail() { print("first fail"); throw "handler failed"; }
function onOuter() { print("first outer"); RaiseEvent("onInner"); }
function onInner() { print("first inner"); }
function onOuterVeto() { RaiseEvent("onInner"); return 0; }
function onRemove(player) { print("first remove"); RemovePlayerArg(player); }
function onVectorArg(v) { v.x = 99; print("first vector " + v); }
// Defines (version > 0), replaces or removes (version 0) the handler of
// onLate; on request raises onLate at once, from inside this event.
function onSetLate(version, raise) {
  if (version == 0) {
    if ("onLate" in getroottable()) delete ::onLate;
  } else {
    ::onLate <- function() { print("first late " + version); };
  }
  if (raise) RaiseEvent("onLate");
}
function onReplaceSelf() {
  ::onReplaceSelf <- function() { print("first replaced"); };
  print("first original");
}
// More handler names than a script keeps held.
manyCalls <- 0;
function onDefineMany(count) {
  for (local i = 0; i < count; ++i) getroottable()["onMany" + i] <- function() { ::manyCalls++; };
}
function onReportMany() { print("first many " + manyCalls); }
