local log = [];
setdebughook(function(ev, src, line, fn) { log.push(ev.tochar() + ":" + fn); });
function target(x) { return x + 1; }
target(1);
setdebughook(null);
print(log.reduce(@(p, q) p + " " + q));
