function where() { local info = getstackinfos(1); return info.func + "@" + info.line; }
print(where());
function me() { return callee() == me; }
print(me());
print(getstackinfos(0).func + " " + getstackinfos(0).src + " " + getstackinfos(0).line);
print(getstackinfos(100) == null);
