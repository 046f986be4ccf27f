local old = getroottable();
setroottable({ print = old.print, marker = 1 });
::print(::marker);
setroottable(old);
