// Load-order probe: prints when its file runs and when it gets onScriptLoad,
// onScriptUnload and the event onProbe.
print("compile b");
function onScriptLoad() { print("load b"); }
function onScriptUnload() { print("unload b"); }
function onProbe() { print("probe b"); }
