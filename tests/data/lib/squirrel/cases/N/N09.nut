try { print(1 < "1"); } catch (e) print(e);
try { print({} < 1); } catch (e) print(e);
