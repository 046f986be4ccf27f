// Load-order probe: prints when its file runs and when it gets onScriptLoad,
// onScriptUnload and the event onProbe.
print("compile a");
function onScriptLoad() { print("load a"); }
function onScriptUnload() { print("unload a"); }
function onProbe() { print("probe a"); }
