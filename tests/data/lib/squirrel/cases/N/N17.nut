local t = {};
try { t[0.1]; } catch (e) print(e);
try { t[1e20]; } catch (e) print(e);
try { [1][1.5] = 2; } catch (e) print(e);
try { print(123456789012.0 < "x"); } catch (e) print(e);
try { print(0.1 < "x"); } catch (e) print(e);
