try { print(null + 1); } catch (e) print(e);
try { print({} - 1); } catch (e) print(e);
try { print(-"s"); } catch (e) print(e);
try { print(true + 1); } catch (e) print(e);
