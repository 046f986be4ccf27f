print(1 << 31); print(-1 >>> 28); print(-16 >> 2); print(~0); print(5 ^ 3); print(5 | 3); print(6 & 3);
try { print(5 & 1.0); } catch (e) print(e);
try { print(~1.5); } catch (e) print(e);
