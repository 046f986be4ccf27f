local a = [1, 2, 3]; print(a.push(4) == null); print(a.len()); print(a.top());
try { [].pop(); } catch (e) print(e);
try { [].top(); } catch (e) print(e);
try { [1].remove(5); } catch (e) print(e);
try { [1].insert(5, 0); } catch (e) print(e);
