try { file("no/such/dir/x.bin", "rb"); } catch (e) print(e);
try { file("x"); } catch (e) print(e);
try { loadfile("no/such/file.nut"); } catch (e) print(e);
