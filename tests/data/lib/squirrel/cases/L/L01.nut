print(0x1F); print(0XfF); print(017); print(09); print('A'); print('\n'); print(0x); print('\xff');
