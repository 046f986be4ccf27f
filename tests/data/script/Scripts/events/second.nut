// Second handler script: reports that it was reached. It has no onVeto
// handler of its own beyond the one that reports, and no onMissing at all.
function onArgs(...) { print("second " + vargv.len()); }
function onVeto() { print("second veto"); }
function onResult(kind) { print("second result " + kind); }
function onFail() { print("second fail"); }
function onOuter() { print("second outer"); }
function onInner() { print("second inner"); }
function onRemove(player) { print("second remove " + PlayerName(player)); }
function onVectorArg(v) { print("second vector " + v); }
function onOnlySecond() { print("second only"); }
