foreach (p in ["(", "a)", "[]", "a{", "a|"]) try { regexp(p); } catch (e) print(e);
