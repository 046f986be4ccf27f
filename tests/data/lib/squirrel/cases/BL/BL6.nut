local b = blob(2);
print(b.len()); print(typeof b); print(regexp(@"^\(instance : ").search("" + b) != null);
foreach (f in [@() b.tostring(), @() b.weakref(), @() b.nosuch, @() b.getclass()]) try { f(); print("ok"); } catch (e) print(e);
