print("abc"[1]); print("\xff"[0]); print("é".len()); print("é"[0]);
