// A client script: never compiled by the server.
print("client script ran on the server");
