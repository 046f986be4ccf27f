try { throw { code = 7 }; } catch (e) print(e.code);
try { throw null; } catch (e) print(e == null);
try { throw 5; } catch (e) print(e + 1);
try { try { throw "a"; } catch (e) { throw e + "b"; } } catch (e2) print(e2);
