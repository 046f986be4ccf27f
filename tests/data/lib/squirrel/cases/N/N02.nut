try { print(5 / 0); } catch (e) print(e);
local a = 1; try { a /= 0; } catch (e) print(e);
print(1 / 0.0); print(-1 / 0.0);
