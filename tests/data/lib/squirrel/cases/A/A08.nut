local a = [1, 2];
try { print(a[2]); } catch (e) print(e);
try { a[-1] = 0; } catch (e) print(e);
try { a["x"] = 1; } catch (e) print(e);
print(a[1.9]);
