local b = blob(); b.writen(0x41424344, 'i'); b.writen(2.5, 'f'); print(b.len() + "," + b.tell());
b.seek(0); print(b.readn('b')); print(b.readn('c') + "," + b.readn('w')); b.seek(4); print(b.readn('f'));
